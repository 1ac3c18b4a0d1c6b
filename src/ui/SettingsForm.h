#pragma once
// The fields of a settings dialog ("Configurar MQTT", "Configurar correo"):
// labelled rows, the reason a setting is refused shown under its own field,
// and one line below them for what a test or a save came to, green or red.

#include <exception>
#include <map>
#include <optional>
#include <string>

#include <QFormLayout>
#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include "notify/RechazoAjuste.h"

namespace tarnel {

class SettingsForm {
 public:
  // The rows' labels are children of `dialog`; `result_name` is the result
  // line's style name, which colours it by style_names::RESULT_PROPERTY.
  SettingsForm(QWidget& dialog, const char* result_name);

  // The dialog's heading, the rows, then the result line under them, on the
  // dialog's column; the room left below goes to what follows (its buttons).
  void place_in(QVBoxLayout& column, QLabel& heading);
  QFormLayout& layout() { return form_; }
  QLabel& result() { return result_; }

  // A row of `label` and `field`; with `key` (the setting's key in its file),
  // a hidden row under it for that setting's refusal.
  void row(const char* label, QWidget& field, const char* key = nullptr);
  // Shows `refusal` under its field and hides the others; one whose key has
  // no row goes to the result line. True when nothing is refused.
  bool show_refusal(const std::optional<RechazoAjuste>& refusal);
  // What is shown under the field of `key`; empty when nothing.
  QString refusal(const std::string& key) const;

  void show_result(const std::string& text, bool error);
  // Why the settings file could not be read, in red: the fields show the
  // defaults, and only a save replaces the file.
  void show_unreadable(const std::exception& e);
  // True while the result shown is an error.
  bool result_is_error() const;

 private:
  QWidget& dialog_;
  QFormLayout form_;
  QLabel result_;
  std::map<std::string, QLabel*> refusals_;
};

}  // namespace tarnel

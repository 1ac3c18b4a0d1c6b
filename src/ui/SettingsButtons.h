#pragma once
// The row under a settings dialog's form: the button that tries what the
// fields say on the left, "Guardar" and "Cancelar" on the right. "Guardar"
// closes the dialog as accepted only when its save succeeds.

#include <functional>

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>

namespace tarnel {

class SettingsButtons {
 public:
  // The test button's look (style name, flat or not) is each dialog's own.
  SettingsButtons(const QString& test_text, const char* test_style, bool test_flat);

  // Below what the column holds so far.
  void place_in(QVBoxLayout& column);
  // The test button runs `test`; "Guardar" runs `save` and accepts `dialog`
  // when it returns true; "Cancelar" rejects it.
  void connect_to(QDialog& dialog, std::function<void()> test, std::function<bool()> save);

  QPushButton& test() { return test_; }
  QPushButton& save() { return save_; }

 private:
  QHBoxLayout row_;
  QPushButton test_;
  QPushButton save_;
  QPushButton cancel_;
};

}  // namespace tarnel

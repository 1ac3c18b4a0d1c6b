/*
 * Builds the labelled rows of a settings dialog and routes messages to the right place among them.
 * A row with a key registers a hidden label in refusals_; show_refusal looks the key up there to
 * fill and reveal that label, and falls back on the shared result line. Tests, saves and read
 * errors reach that same line through show_result.
 */
#include "ui/SettingsForm.h"

#include <QVariant>

#include "ui/style_names.h"
#include "ui/style_property.h"

namespace tarnel {

SettingsForm::SettingsForm(QWidget& dialog, const char* result_name) : dialog_(dialog) {
  result_.setObjectName(result_name);
  result_.setWordWrap(true);
  result_.setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void SettingsForm::place_in(QVBoxLayout& column, QLabel& heading) {
  column.setContentsMargins(26, 24, 26, 22);
  heading.setObjectName(style_names::DIALOG_HEADING);
  column.addWidget(&heading);
  column.addSpacing(12);
  column.addLayout(&form_);
  column.addSpacing(10);
  column.addWidget(&result_);
  column.addStretch(1);
}

void SettingsForm::row(const char* label, QWidget& field, const char* key) {
  auto* caption = new QLabel(QString::fromUtf8(label), &dialog_);
  caption->setObjectName(style_names::DIALOG_FIELD_LABEL);
  field.setObjectName(style_names::DIALOG_FIELD);
  form_.addRow(caption, &field);
  if (key != nullptr) {
    auto* refused = new QLabel(&dialog_);
    refused->setObjectName(style_names::DIALOG_FIELD_ERROR);
    refused->setWordWrap(true);
    form_.addRow(QString(), refused);
    form_.setRowVisible(refused, false);
    refusals_[key] = refused;
  }
}

bool SettingsForm::show_refusal(const std::optional<RechazoAjuste>& refusal) {
  // Each call rewrites every refusal row, so a setting corrected since the last attempt loses its
  // old reason. The result line keeps its text unless the branch below writes to it.
  for (auto& [key, label] : refusals_) {
    const bool this_one = refusal && refusal->clave == key;
    label->setText(this_one ? QString::fromStdString(refusal->motivo) : QString());
    form_.setRowVisible(label, this_one);
  }
  if (refusal && !refusals_.contains(refusal->clave)) {
    show_result(refusal->motivo, true);
  }
  return !refusal;
}

QString SettingsForm::refusal(const std::string& key) const {
  // An unknown key and a hidden row both give an empty string.
  const auto it = refusals_.find(key);
  return it != refusals_.end() && form_.isRowVisible(it->second) ? it->second->text() : QString();
}

void SettingsForm::show_result(const std::string& text, bool error) {
  // Qualified because the member's name hides the free function of the same name.
  tarnel::show_result(result_, QString::fromStdString(text), error);
}

void SettingsForm::show_unreadable(const std::exception& e) {
  show_result(std::string(e.what()) + ". Guardar lo reemplazará.", true);
}

bool SettingsForm::result_is_error() const { return tarnel::result_is_error(result_); }

}  // namespace tarnel

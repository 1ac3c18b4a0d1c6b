/*
 * Lays out a dialog's closing row of buttons and turns their clicks into calls and a dialog
 * result. The constructor fills the row; the owner then adds it to its column with place_in and
 * hands over its callbacks through connect_to, before which a click does nothing here.
 */
#include "ui/SettingsButtons.h"

#include <utility>

#include "ui/style_names.h"

namespace tarnel {

SettingsButtons::SettingsButtons(const QString& test_text, const char* test_style, bool test_flat)
    : test_(test_text), save_(QStringLiteral("Guardar")), cancel_(QStringLiteral("Cancelar")) {
  row_.setContentsMargins(0, 16, 0, 0);
  row_.setSpacing(8);
  test_.setObjectName(test_style);
  save_.setObjectName(style_names::DIALOG_SAVE_BUTTON);
  cancel_.setObjectName(style_names::DIALOG_CANCEL_BUTTON);
  test_.setFlat(test_flat);
  for (QPushButton* button : {&save_, &cancel_}) {
    button->setFlat(true);
  }
  // Enter in a field neither saves nor tests.
  for (QPushButton* button : {&test_, &save_, &cancel_}) {
    button->setAutoDefault(false);
  }
  row_.addWidget(&test_);
  row_.addStretch(1);
  row_.addWidget(&save_);
  row_.addWidget(&cancel_);
}

void SettingsButtons::place_in(QVBoxLayout& column) { column.addLayout(&row_); }

void SettingsButtons::connect_to(QDialog& dialog, std::function<void()> test, std::function<bool()> save) {
  // Both callbacks are called unchecked, so neither may be empty. With the dialog as context, the
  // connections end when it is destroyed.
  QObject::connect(&test_, &QPushButton::clicked, &dialog, [test = std::move(test)] { test(); });
  QObject::connect(&save_, &QPushButton::clicked, &dialog, [&dialog, save = std::move(save)] {
    if (save()) {
      dialog.accept();
    }
  });
  QObject::connect(&cancel_, &QPushButton::clicked, &dialog, &QDialog::reject);
}

}  // namespace tarnel

/*
 * Builds a modal form prefilled from raw thresholds and alarm settings, and turns what is typed
 * back into values for a save function. The constructor formats the stored values as text; save()
 * parses the five fields, shows the first refusal or error in a box, and closes the dialog only
 * after the save function has returned. The dialog writes to no store itself, so cancelling leaves
 * the caller's data as it was.
 */
#include "ui/AlarmDialog.h"

#include <QFontMetrics>
#include <QMessageBox>
#include <exception>
#include <string>
#include <variant>

#include "ui/alarm_settings.h"
#include "ui/style_names.h"

namespace tarnel {

namespace {

QString utf8(const std::string& text) { return QString::fromStdString(text); }

// Room for the field's frame and inner margins beside its characters.
constexpr int kFieldChrome = 12;

}  // namespace

AlarmDialog::AlarmDialog(QWidget& owner, const UiFonts& fonts, std::int64_t raw_alta, std::int64_t raw_baja,
                         const AjustesAlarma& ajustes, SaveFn on_save)
    : QDialog(&owner),
      save_(std::move(on_save)),
      heading_(QStringLiteral("Umbrales de temperatura")),
      high_label_(QStringLiteral("Temperatura alta (°C)")),
      high_(utf8(threshold_field_text(raw_alta))),
      low_label_(QStringLiteral("Temperatura baja (°C)")),
      low_(utf8(threshold_field_text(raw_baja))),
      delay_label_(QStringLiteral("Avisar tras (min)")),
      delay_(utf8(minutes_field_text(ajustes.retardo_min))),
      repeat_label_(QStringLiteral("Repetir cada (min)")),
      repeat_(utf8(minutes_field_text(ajustes.repetir_min))),
      hysteresis_label_(QStringLiteral("Histéresis (°C)")),
      hysteresis_(utf8(hysteresis_field_text(ajustes.histeresis_c))),
      save_button_(QStringLiteral("Guardar")),
      cancel_button_(QStringLiteral("Cancelar")) {
  setObjectName(style_names::ALARM_DIALOG);
  setAttribute(Qt::WA_StyledBackground);
  setWindowTitle(QStringLiteral("Ajustar alarmas"));
  setModal(true);

  layout_.setContentsMargins(26, 24, 26, 22);
  layout_.setSpacing(0);
  heading_.setObjectName(style_names::DIALOG_HEADING);
  heading_.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  layout_.addWidget(&heading_);
  layout_.addSpacing(18);

  form_.setContentsMargins(0, 0, 0, 0);
  form_.setHorizontalSpacing(30);
  form_.setVerticalSpacing(0);
  form_.setColumnStretch(0, 1);
  // The width is twelve "0" characters plus the chrome: with a digit 8 pixels wide, 12 * 8 + 12 =
  // 108 pixels. One width for all rows keeps the right-aligned numbers in one column.
  const QFontMetrics metrics(UiFonts::font(fonts.regular(), 11));
  const int field_width = metrics.horizontalAdvance(QString(12, QLatin1Char('0'))) + kFieldChrome;
  const auto add_row = [&](int row, QLabel& label, QLineEdit& field) {
    label.setObjectName(style_names::DIALOG_FIELD_LABEL);
    label.setContentsMargins(0, 6, 0, 6);
    label.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    field.setObjectName(style_names::DIALOG_FIELD);
    field.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field.setFixedWidth(field_width);
    form_.addWidget(&label, row, 0);
    form_.addWidget(&field, row, 1);
  };
  add_row(0, high_label_, high_);
  add_row(1, low_label_, low_);
  add_row(2, delay_label_, delay_);
  add_row(3, repeat_label_, repeat_);
  add_row(4, hysteresis_label_, hysteresis_);
  // form_ belongs to no widget until this call, which makes the dialog the parent of the labels
  // and fields added above.
  layout_.addLayout(&form_);
  layout_.addStretch(1);

  buttons_.setContentsMargins(0, 22, 0, 0);
  buttons_.setSpacing(8);
  buttons_.addStretch(1);
  save_button_.setObjectName(style_names::DIALOG_SAVE_BUTTON);
  cancel_button_.setObjectName(style_names::DIALOG_CANCEL_BUTTON);
  for (QPushButton* button : {&save_button_, &cancel_button_}) {
    button->setFlat(true);
    // Return in a field does not save on its own: only Guardar does.
    button->setAutoDefault(false);
    buttons_.addWidget(button);
  }
  layout_.addLayout(&buttons_);

  connect(&save_button_, &QPushButton::clicked, this, [this] { save(); });
  connect(&cancel_button_, &QPushButton::clicked, this, &QDialog::reject);
  high_.setFocus();
}

// Both parses must succeed before save_ is called, so thresholds and settings are handed over
// together or not at all. A string in either result is the refusal text and ends the attempt with
// the fields as typed.
void AlarmDialog::save() {
  const auto parsed = parse_alarm_thresholds(high_.text().toStdString(), low_.text().toStdString());
  if (const auto* refusal = std::get_if<std::string>(&parsed)) {
    QMessageBox::critical(this, QStringLiteral("Alarmas"), utf8(*refusal));
    return;
  }
  const auto settings =
      parse_alarm_settings(delay_.text().toStdString(), repeat_.text().toStdString(), hysteresis_.text().toStdString());
  if (const auto* refusal = std::get_if<std::string>(&settings)) {
    QMessageBox::critical(this, QStringLiteral("Alarmas"), utf8(*refusal));
    return;
  }
  // An exception leaving this slot would escape into Qt's event loop. Caught here, it becomes a
  // box, and the typed values stay for another try.
  try {
    save_(std::get<AlarmThresholds>(parsed), std::get<AjustesAlarma>(settings));
  } catch (const std::exception& e) {
    QMessageBox::critical(this, QStringLiteral("Alarmas"), utf8(e.what()));
    return;
  }
  accept();
}

}  // namespace tarnel

/*
 * Builds a modal form with one device's alarm thresholds and alert settings, and turns its text
 * back into typed values when Guardar is pressed. The constructor fills the fields from the
 * current values and wires the two buttons. save() parses the thresholds, then the settings, then
 * checks the reason, and stops at the first problem, which refuse() ties to a field through
 * field(). The save function runs only once all of these pass, and the dialog is accepted only if
 * that function returns without throwing.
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

// The length is passed explicitly because a string_view need not end in a null character.
QString utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Room for the field's frame and inner margins beside its characters.
constexpr int kFieldChrome = 12;

}  // namespace

// The widgets are members built without a parent; adding them to the layouts makes them children
// of the dialog. As members they are destroyed before the QDialog base, so Qt does not delete them
// a second time.
AlarmDialog::AlarmDialog(QWidget& owner, const UiFonts& fonts, const QString& nombre, std::int64_t raw_alta,
                         std::int64_t raw_baja, const AjustesAlarma& ajustes, SaveFn on_save, bool reason_required)
    : QDialog(&owner),
      save_(std::move(on_save)),
      thresholds_heading_(QStringLiteral("Umbrales")),
      high_label_(utf8(alarm_field_label(AlarmField::alta))),
      high_(utf8(threshold_field_text(raw_alta))),
      low_label_(utf8(alarm_field_label(AlarmField::baja))),
      low_(utf8(threshold_field_text(raw_baja))),
      alerts_heading_(QStringLiteral("Avisos")),
      delay_label_(utf8(alarm_field_label(AlarmField::retardo))),
      delay_(utf8(minutes_field_text(ajustes.retardo_min))),
      repeat_label_(utf8(alarm_field_label(AlarmField::repetir))),
      repeat_(utf8(minutes_field_text(ajustes.repetir_min))),
      hysteresis_label_(utf8(alarm_field_label(AlarmField::histeresis))),
      hysteresis_(utf8(hysteresis_field_text(ajustes.histeresis_c))),
      hysteresis_help_(utf8(TEXTO_EXPLICACION_HISTERESIS)),
      escalation_label_(utf8(alarm_field_label(AlarmField::escalar))),
      escalation_(utf8(minutes_field_text(ajustes.escalar_min))),
      escalation_help_(utf8(TEXTO_EXPLICACION_ESCALADO)),
      reason_required_(reason_required),
      reason_label_(reason_required ? QStringLiteral("Motivo (obligatorio)") : QStringLiteral("Motivo")),
      save_button_(QStringLiteral("Guardar")),
      cancel_button_(QStringLiteral("Cancelar")) {
  setObjectName(style_names::ALARM_DIALOG);
  setAttribute(Qt::WA_StyledBackground);
  setWindowTitle(QStringLiteral("Ajustar alarmas · ") + nombre);
  setModal(true);

  layout_.setContentsMargins(26, 20, 26, 20);
  layout_.setSpacing(0);
  const QFontMetrics metrics(UiFonts::font(fonts.regular(), 11));
  // Room for twelve digits: if "0" is 8 pixels wide, the field gets 12 * 8 + 12 = 108 pixels.
  const int field_width = metrics.horizontalAdvance(QString(12, QLatin1Char('0'))) + kFieldChrome;
  const auto section = [&](QLabel& heading, QGridLayout& form) {
    heading.setObjectName(style_names::DIALOG_SECTION);
    heading.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout_.addWidget(&heading);
    layout_.addSpacing(6);
    form.setContentsMargins(0, 0, 0, 0);
    form.setHorizontalSpacing(30);
    form.setVerticalSpacing(0);
    // The label column takes the spare width, which lines the fixed-width fields up at the right
    // edge.
    form.setColumnStretch(0, 1);
    layout_.addLayout(&form);
  };
  const auto add_row = [&](QGridLayout& form, int row, QLabel& label, QLineEdit& field) {
    label.setObjectName(style_names::DIALOG_FIELD_LABEL);
    label.setContentsMargins(0, 6, 0, 6);
    label.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    field.setObjectName(style_names::DIALOG_FIELD);
    field.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field.setFixedWidth(field_width);
    form.addWidget(&label, row, 0);
    form.addWidget(&field, row, 1);
  };
  section(thresholds_heading_, thresholds_form_);
  add_row(thresholds_form_, 0, high_label_, high_);
  add_row(thresholds_form_, 1, low_label_, low_);
  layout_.addSpacing(18);
  section(alerts_heading_, alerts_form_);
  add_row(alerts_form_, 0, delay_label_, delay_);
  add_row(alerts_form_, 1, repeat_label_, repeat_);
  add_row(alerts_form_, 2, hysteresis_label_, hysteresis_);
  hysteresis_help_.setObjectName(style_names::DIALOG_HELP);
  hysteresis_help_.setWordWrap(true);
  // The explanation spans both columns in a grid row of its own, so the input rows of this form
  // are 0, 1, 2 and 4, with the help texts in 3 and 5. Inserting a row means renumbering those
  // after it.
  alerts_form_.addWidget(&hysteresis_help_, 3, 0, 1, 2);
  add_row(alerts_form_, 4, escalation_label_, escalation_);
  escalation_help_.setObjectName(style_names::DIALOG_HELP);
  escalation_help_.setWordWrap(true);
  alerts_form_.addWidget(&escalation_help_, 5, 0, 1, 2);
  layout_.addSpacing(18);
  // Why the change is made, for the audit trail.
  reason_label_.setObjectName(style_names::DIALOG_FIELD_LABEL);
  reason_label_.setContentsMargins(0, 0, 0, 6);
  layout_.addWidget(&reason_label_);
  reason_.setObjectName(style_names::DIALOG_FIELD);
  layout_.addWidget(&reason_);
  // Takes up extra height, keeping the buttons at the bottom.
  layout_.addStretch(1);

  buttons_.setContentsMargins(0, 18, 0, 0);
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

  // Guardar goes to save() rather than straight to accept(), since a refusal has to leave the
  // dialog open. Cancelar rejects without calling the save function.
  connect(&save_button_, &QPushButton::clicked, this, [this] { save(); });
  connect(&cancel_button_, &QPushButton::clicked, this, &QDialog::reject);
  // The dialog is not shown yet; Qt gives this field the focus once the window becomes active.
  high_.setFocus();
}

// The switch has no default, so a compiler can warn when an AlarmField enumerator is added without
// a case here.
QLineEdit& AlarmDialog::field(AlarmField which) {
  switch (which) {
    case AlarmField::alta:
      return high_;
    case AlarmField::baja:
      return low_;
    case AlarmField::retardo:
      return delay_;
    case AlarmField::repetir:
      return repeat_;
    case AlarmField::histeresis:
      return hysteresis_;
    case AlarmField::escalar:
      return escalation_;
  }
  // Reached only by a value that matches none of the cases; a reference must still be returned.
  return high_;
}

// The message box blocks until it is closed, so the focus moves afterwards. The whole text is
// selected so that typing replaces the refused value.
void AlarmDialog::refuse(const AlarmRefusal& refusal) {
  QMessageBox::critical(this, QStringLiteral("Alarmas"), utf8(refusal.text));
  // Back at the field to mend.
  QLineEdit& wrong = field(refusal.field);
  wrong.setFocus();
  wrong.selectAll();
}

// Nothing is handed over until every check has passed, so a refusal in a later field never leaves
// the thresholds saved alone.
void AlarmDialog::save() {
  const auto parsed = parse_alarm_thresholds(high_.text().toStdString(), low_.text().toStdString());
  // get_if gives null unless parsing was refused. The std::get calls further down rely on this
  // early return and on the one after the settings.
  if (const auto* refusal = std::get_if<AlarmRefusal>(&parsed)) {
    refuse(*refusal);
    return;
  }
  const auto settings =
      parse_alarm_settings(delay_.text().toStdString(), repeat_.text().toStdString(), hysteresis_.text().toStdString(),
                           escalation_.text().toStdString());
  if (const auto* refusal = std::get_if<AlarmRefusal>(&settings)) {
    refuse(*refusal);
    return;
  }
  // Trimming comes before the check, so a reason of only spaces counts as empty. When no reason is
  // required, the empty text is passed on as it is.
  const std::string motivo = reason_.text().trimmed().toStdString();
  if (reason_required_ && motivo.empty()) {
    QMessageBox::critical(this, QStringLiteral("Alarmas"), QStringLiteral("Indica el motivo."));
    reason_.setFocus();
    return;
  }
  try {
    save_(std::get<AlarmThresholds>(parsed), std::get<AjustesAlarma>(settings), motivo);
  } catch (const std::exception& e) {
    // The dialog stays open with the typed values intact, so the user can try again or cancel.
    QMessageBox::critical(this, QStringLiteral("Alarmas"), QString::fromStdString(e.what()));
    return;
  }
  accept();
}

}  // namespace tarnel

#pragma once
// "Ajustar alarmas · {nombre}": the high and low thresholds of one device in
// degrees under "Umbrales", and when to alarm under "Avisos": the delay, the
// repeat interval and the hysteresis, explained in one line, and after how
// long an excursion nobody acknowledged is escalated, also explained. Guardar reads
// every field; a refusal names its field, is shown in a box owned by the
// dialog, which stays open with that field selected. Accepted values go to
// the save function with the reason typed in "Motivo" (refused when empty
// while the reason is required), and the dialog closes once it has returned.

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <cstdint>
#include <functional>
#include <string>

#include "alarms/AjustesAlarma.h"
#include "ui/UiFonts.h"
#include "ui/alarm_thresholds.h"

namespace tarnel {

class AlarmDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int WIDTH = 440;
  // Two sections: two threshold rows, four settings rows and two explanations.
  static constexpr int HEIGHT = 572;

  using SaveFn = std::function<void(const AlarmThresholds&, const AjustesAlarma&, const std::string& motivo)>;

  // Built hidden; `on_save` may throw, and its error is then shown like a refusal.
  AlarmDialog(QWidget& owner, const UiFonts& fonts, const QString& nombre, std::int64_t raw_alta,
              std::int64_t raw_baja, const AjustesAlarma& ajustes, SaveFn on_save, bool reason_required = false);

  QLineEdit& high_field() { return high_; }
  QLineEdit& low_field() { return low_; }
  QLineEdit& delay_field() { return delay_; }
  QLineEdit& repeat_field() { return repeat_; }
  QLineEdit& hysteresis_field() { return hysteresis_; }
  QLineEdit& escalation_field() { return escalation_; }
  QLineEdit& field(AlarmField which);
  const QLabel& hysteresis_help() const { return hysteresis_help_; }
  const QLabel& escalation_help() const { return escalation_help_; }
  QLineEdit& reason_field() { return reason_; }
  QPushButton& save_button() { return save_button_; }
  QPushButton& cancel_button() { return cancel_button_; }

 private:
  void save();
  void refuse(const AlarmRefusal& refusal);

  SaveFn save_;
  QVBoxLayout layout_{this};
  QLabel thresholds_heading_;
  QGridLayout thresholds_form_;
  QLabel high_label_;
  QLineEdit high_;
  QLabel low_label_;
  QLineEdit low_;
  QLabel alerts_heading_;
  QGridLayout alerts_form_;
  QLabel delay_label_;
  QLineEdit delay_;
  QLabel repeat_label_;
  QLineEdit repeat_;
  QLabel hysteresis_label_;
  QLineEdit hysteresis_;
  QLabel hysteresis_help_;
  QLabel escalation_label_;
  QLineEdit escalation_;
  QLabel escalation_help_;
  const bool reason_required_;
  QLabel reason_label_;
  QLineEdit reason_;
  QHBoxLayout buttons_;
  QPushButton save_button_;
  QPushButton cancel_button_;
};

}  // namespace tarnel

#pragma once
// "Ajustar alarmas": the high and low thresholds of one device in degrees, and
// below them when to alarm: the delay, the repeat interval and the hysteresis.
// Guardar reads every field; a refusal is shown in a box owned by the dialog,
// which stays open. Accepted values go to the save function, and the dialog
// closes once it has returned.

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdint>
#include <functional>

#include "alarms/AjustesAlarma.h"
#include "ui/UiFonts.h"
#include "ui/alarm_thresholds.h"

namespace tarnel {

class AlarmDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int WIDTH = 420;
  // Two threshold rows and three settings rows.
  static constexpr int HEIGHT = 341;

  using SaveFn = std::function<void(const AlarmThresholds&, const AjustesAlarma&)>;

  // Built hidden; `on_save` may throw, and its error is then shown like a refusal.
  AlarmDialog(QWidget& owner, const UiFonts& fonts, std::int64_t raw_alta, std::int64_t raw_baja,
              const AjustesAlarma& ajustes, SaveFn on_save);

  QLineEdit& high_field() { return high_; }
  QLineEdit& low_field() { return low_; }
  QLineEdit& delay_field() { return delay_; }
  QLineEdit& repeat_field() { return repeat_; }
  QLineEdit& hysteresis_field() { return hysteresis_; }
  QPushButton& save_button() { return save_button_; }
  QPushButton& cancel_button() { return cancel_button_; }

 private:
  void save();

  SaveFn save_;
  QVBoxLayout layout_{this};
  QLabel heading_;
  QGridLayout form_;
  QLabel high_label_;
  QLineEdit high_;
  QLabel low_label_;
  QLineEdit low_;
  QLabel delay_label_;
  QLineEdit delay_;
  QLabel repeat_label_;
  QLineEdit repeat_;
  QLabel hysteresis_label_;
  QLineEdit hysteresis_;
  QHBoxLayout buttons_;
  QPushButton save_button_;
  QPushButton cancel_button_;
};

}  // namespace tarnel

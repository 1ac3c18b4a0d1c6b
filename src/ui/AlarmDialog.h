#pragma once
// "Ajustar alarmas": the high and low thresholds of one device in degrees.
// Guardar reads both fields; a refusal is shown in a box owned by the dialog,
// which stays open. Accepted thresholds go to the save function, and the
// dialog closes once it has returned.

#include <cstdint>
#include <functional>

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/UiFonts.h"
#include "ui/alarm_thresholds.h"

namespace tarnel {

class AlarmDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int WIDTH = 420;
  static constexpr int HEIGHT = 245;

  using SaveFn = std::function<void(const AlarmThresholds&)>;

  // Built hidden; `on_save` may throw, and its error is then shown like a refusal.
  AlarmDialog(QWidget& owner, const UiFonts& fonts, std::int64_t raw_alta, std::int64_t raw_baja, SaveFn on_save);

  QLineEdit& high_field() { return high_; }
  QLineEdit& low_field() { return low_; }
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
  QHBoxLayout buttons_;
  QPushButton save_button_;
  QPushButton cancel_button_;
};

}  // namespace tarnel

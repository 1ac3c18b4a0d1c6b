#pragma once
// The battery gauge of the identity block: an outline, a terminal and three
// segments whose number and colour follow the logger's raw battery reading.

#include <cstdint>
#include <optional>

#include <QColor>
#include <QWidget>

namespace tarnel {

class BatteryIndicator : public QWidget {
  Q_OBJECT

 public:
  static constexpr int SEGMENTS = 3;
  static constexpr int WIDTH = 50;
  static constexpr int HEIGHT = 26;

  BatteryIndicator(QWidget* parent, QColor background);

  // 0..3 from the raw reading (lectura_bat); nothing without a reading.
  static std::optional<int> level_from_adc(std::optional<std::int64_t> adc);
  static QColor colour_for(std::optional<int> level);

  void set_adc(std::optional<std::int64_t> adc);
  std::optional<int> level() const { return level_; }
  const QColor& background() const { return background_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor background_;
  std::optional<int> level_;
};

}  // namespace tarnel

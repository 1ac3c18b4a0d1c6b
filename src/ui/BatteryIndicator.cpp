/*
 * Draws a fixed-size gauge from an optional raw reading. set_adc() reduces the reading to a level
 * from 0 to 3, and paintEvent() turns that level into a colour and a number of filled segments, so
 * readings within one band look the same.
 */
#include "ui/BatteryIndicator.h"

#include <QPainter>

namespace tarnel {

BatteryIndicator::BatteryIndicator(QWidget* parent, QColor background) : QWidget(parent), background_(background) {
  setFixedSize(WIDTH, HEIGHT);
  setFocusPolicy(Qt::NoFocus);
}

std::optional<int> BatteryIndicator::level_from_adc(std::optional<std::int64_t> adc) {
  if (!adc) {
    return std::nullopt;
  }
  // The limits are exclusive: 174 gives 0, 175 and 184 give 1, 185 gives 2, and 195 or more gives
  // 3.
  if (*adc < 175) {
    return 0;
  }
  if (*adc < 185) {
    return 1;
  }
  if (*adc < 195) {
    return 2;
  }
  return 3;
}

QColor BatteryIndicator::colour_for(std::optional<int> level) {
  if (!level) {
    return QColor(0xA5, 0xAD, 0xA8);
  }
  switch (*level) {
    case 0:
      return QColor(0xCA, 0x3B, 0x34);
    case 1:
      return QColor(0xD6, 0x84, 0x24);
    case 2:
      return QColor(0x9B, 0x8B, 0x27);
    default:
      return QColor(0x3E, 0x9B, 0x5F);
  }
}

void BatteryIndicator::set_adc(std::optional<std::int64_t> adc) {
  const auto level = level_from_adc(adc);
  if (level != level_) {
    level_ = level;
    update();
  }
}

void BatteryIndicator::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), background_);
  const QColor colour = colour_for(level_);

  // Body outline from (2, 3) to (43, 23), 2 pixels wide, centred on its edges.
  QPen pen(colour);
  pen.setWidth(2);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRectF(2.0, 3.0, 41.0, 20.0));
  // Terminal from (44, 9) to (49, 17), both ends included.
  painter.fillRect(QRect(QPoint(44, 9), QPoint(49, 17)), colour);

  if (!level_) {
    return;
  }
  for (int index = 0; index < SEGMENTS; ++index) {
    // Segments start at x = 6, 18 and 30. At level 2 the first two take the colour and the third
    // the background.
    const int x = 6 + 12 * index;
    painter.fillRect(QRect(x, 7, 8, 12), index < *level_ ? colour : background_);
  }
}

}  // namespace tarnel

/*
 * Draws the lamp as one antialiased disc; set_connected() stores the colour and schedules the
 * repaint that shows it.
 */
#include "ui/ReceiverDot.h"

#include <QPainter>

#include "ui/palette.h"

namespace tarnel {

ReceiverDot::ReceiverDot(QWidget* parent) : QWidget(parent), colour_(palette::to_qcolor(palette::RED)) {
  setFixedSize(14, 14);
}

void ReceiverDot::set_connected(bool connected) {
  colour_ = palette::to_qcolor(connected ? palette::GREEN : palette::RED);
  update();
}

void ReceiverDot::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour_);
  // The 10-pixel circle sits 2 pixels in from each edge of the 14-pixel widget.
  painter.drawEllipse(QRectF(2.0, 2.0, 10.0, 10.0));
}

}  // namespace tarnel

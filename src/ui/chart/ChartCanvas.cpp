/*
 * Translates Qt's mouse events into the chart's signals and paints the figure it was handed. A
 * left press stores drag_from_; moves with the button held then report steps, and a release or
 * double-click clears it. Any other move is reported as hovering.
 */
#include "ui/chart/ChartCanvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace tarnel {

namespace {

// angleDelta counts eighths of a degree, so the usual 15-degree step is 120; a touchpad sending 30
// gives 0.25 notches.
constexpr double kDegreesPerNotch = 120.0;

}  // namespace

ChartCanvas::ChartCanvas(QWidget* parent) : QWidget(parent) {
  // Without tracking, Qt sends moves only while a button is down and hovering would go unreported.
  setMouseTracking(true);
  // Qt no longer clears the background, so paintEvent has to cover the whole rectangle, even with
  // no figure.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ChartCanvas::show_figure(const ChartFigure* figure, const ChartPainter* painter) {
  figure_ = figure;
  painter_ = painter;
  update();
}

void ChartCanvas::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  if (figure_ != nullptr && painter_ != nullptr) {
    painter_->paint(painter, QRectF(rect()), *figure_);
  } else {
    painter.fillRect(rect(), Qt::white);
  }
}

void ChartCanvas::wheelEvent(QWheelEvent* event) {
  const double notches = event->angleDelta().y() / kDegreesPerNotch;
  if (notches != 0.0) {
    emit wheel_turned(notches, event->position());
  }
  event->accept();
}

void ChartCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    drag_from_ = event->position();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void ChartCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (drag_from_ && (event->buttons() & Qt::LeftButton) != 0) {
    const double dx = event->position().x() - drag_from_->x();
    // The start moves along with the pointer, so each signal carries only the step since the last
    // one: 100, 104, 110 gives 4, then 6.
    drag_from_ = event->position();
    if (dx != 0.0) {
      emit dragged(dx);
    }
  } else {
    emit hovered(event->position(), event->globalPosition().toPoint());
  }
  event->accept();
}

void ChartCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    drag_from_.reset();
    event->accept();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void ChartCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    drag_from_.reset();
    emit double_clicked();
  }
  event->accept();
}

void ChartCanvas::leaveEvent(QEvent* event) {
  emit left();
  QWidget::leaveEvent(event);
}

}  // namespace tarnel

#pragma once
// The chart's drawing area and what the mouse does on it: the wheel zooms,
// a drag with the left button pans, a double-click resets, a move without a
// button asks for the nearest sample. It reports in pixels; the chart
// turns them into times.

#include <optional>

#include <QChartView>
#include <QPoint>
#include <QPointF>

namespace tarnel {

class ChartCanvas : public QChartView {
  Q_OBJECT

 public:
  explicit ChartCanvas(QChart* chart, QWidget* parent = nullptr);

 signals:
  // Wheel notches, positive away from the user (zoom in), at a point of the canvas.
  void wheel_turned(double notches, QPointF at);
  // The left button moved by `dx` pixels since the last report.
  void dragged(double dx);
  void double_clicked();
  void hovered(QPointF at, QPoint global);
  void left();

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::optional<QPointF> drag_from_;
};

}  // namespace tarnel

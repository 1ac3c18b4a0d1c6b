#pragma once
// The chart's drawing area and what the mouse does on it: the wheel zooms,
// a drag with the left button pans, a double-click resets, a move without a
// button asks for the nearest sample. It paints the figure its chart gives
// it and reports in pixels; the chart turns them into times.

#include <optional>

#include <QPoint>
#include <QPointF>
#include <QWidget>

#include "chart/ChartFigure.h"
#include "chart/ChartPainter.h"

namespace tarnel {

class ChartCanvas : public QWidget {
  Q_OBJECT

 public:
  explicit ChartCanvas(QWidget* parent = nullptr);

  // What to paint; both outlive the canvas' use of them (its chart owns them).
  void show_figure(const ChartFigure* figure, const ChartPainter* painter);

 signals:
  // Wheel notches, positive away from the user (zoom in), at a point of the canvas.
  void wheel_turned(double notches, QPointF at);
  // The left button moved by `dx` pixels since the last report.
  void dragged(double dx);
  void double_clicked();
  void hovered(QPointF at, QPoint global);
  void left();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  const ChartFigure* figure_ = nullptr;
  const ChartPainter* painter_ = nullptr;
  std::optional<QPointF> drag_from_;
};

}  // namespace tarnel

#pragma once
// Draws a ChartFigure with Qt's painter into any paint device: the window's
// canvas, an image to save or copy, a PDF page. Above the plot the title and
// the legend; the temperature axis on the left, the humidity axis on the
// right for a temperature-and-humidity logger, the time axis below; in the
// plot the excursions shaded, each series as a light band from its lowest to
// its highest sample per pixel column with a line through the column's mean,
// both thresholds dashed with their values at the right edge, and sensor
// diagnostic codes as marks along the bottom.

#include <vector>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSize>
#include <QString>

#include "chart/ChartFigure.h"

namespace tarnel {

struct ChartFonts {
  QFont text;   // labels and legend
  QFont title;
  // The application's font: 9 points, the title 11 points semibold.
  static ChartFonts standard();
};

class ChartPainter {
 public:
  struct LegendItem {
    LegendEntry entry;
    QRectF swatch;
    QPointF text_at;  // baseline start
  };
  struct Layout {
    QRectF title;
    std::vector<LegendItem> legend;
    QRectF plot;
  };

  explicit ChartPainter(ChartFonts fonts = ChartFonts::standard());

  // Where everything goes inside `area`. The plot's width depends only on the
  // area and on whether there is a humidity axis: the reduction needs it first.
  Layout layout(const QRectF& area, const ChartFigure& figure) const;
  double plot_width(const QRectF& area, bool with_humidity) const;
  // Lines the time axis has room for across that width.
  static int time_lines(double plot_width);

  void paint(QPainter& painter, const QRectF& area, const ChartFigure& figure) const;
  // The figure on a white image of `size` logical pixels at that pixel ratio.
  QImage image(const ChartFigure& figure, QSize size, qreal pixel_ratio = 1.0) const;

  // Where a time and a value fall in a plot.
  static double x_of(const QRectF& plot, const ChartView& view, double time);
  static double y_of(const QRectF& plot, const ValueAxis& axis, double value);

 private:
  struct Margins {
    double left;
    double right;
    double bottom;
  };
  Margins margins(bool with_humidity) const;

  ChartFonts fonts_;
};

}  // namespace tarnel

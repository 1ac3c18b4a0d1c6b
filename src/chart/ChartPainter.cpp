/*
 * Lays out and draws a chart figure in logical pixels. Margins follow from the font and the
 * humidity flag, and the layout places title, legend and plot from them. Painting then maps times
 * and values linearly into the plot rectangle and works from back to front: background, title and
 * legend, grid and labels, then the clipped data, and the frame last. The painter's state is saved
 * and restored around the whole, so the caller gets it back as it was. Rendering to an image goes
 * through the same painting path.
 */
#include "chart/ChartPainter.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPen>

#include "foundations/palette.h"

namespace tarnel {

namespace {

constexpr double kPad = 8.0;
constexpr double kGap = 6.0;
constexpr double kSwatchWidth = 18.0;
constexpr double kLegendSpacing = 16.0;
// Alphas out of 255: 0x30 is 48, about a fifth opaque, and 0x55 is 85, a third, so that lines and
// grid stay visible through them.
constexpr int kBandAlpha = 0x30;
constexpr int kShadeAlpha = 0x55;
constexpr double kMarkSize = 6.0;
// Room one time label needs, with its neighbours' share of the gap.
constexpr double kPixelsPerTimeLine = 96.0;

QColor colour(std::string_view name, int alpha = 255) {
  QColor c = QColor::fromString(name);
  c.setAlpha(alpha);
  return c;
}

// fromStdString reads the bytes as UTF-8, which signs such as "°" and "ª" in the labels need.
QString text_of(const std::string& text) { return QString::fromStdString(text); }

// Horizontal and vertical lines on whole pixels, so that a 1-pixel line is
// one crisp row and not two blended ones.
double crisp(double at) { return std::floor(at) + 0.5; }

// The plot's values, clipped a little beyond its edges so that a pen never
// has to draw millions of pixels away.
double clamp_to(const QRectF& plot, double y) { return std::clamp(y, plot.top() - 50.0, plot.bottom() + 50.0); }

}  // namespace

ChartFonts ChartFonts::standard() {
  ChartFonts fonts;
  fonts.text = QGuiApplication::font();
  fonts.text.setPointSizeF(9.0);
  fonts.title = QGuiApplication::font();
  fonts.title.setPointSizeF(11.0);
  fonts.title.setWeight(QFont::DemiBold);
  return fonts;
}

ChartPainter::ChartPainter(ChartFonts fonts) : fonts_(std::move(fonts)) {}

// Depends on the font and the humidity flag only, never on the figure's values. That is what lets
// the plot width be known before the series is reduced to pixel columns.
ChartPainter::Margins ChartPainter::margins(bool with_humidity) const {
  const QFontMetricsF metrics(fonts_.text);
  // The axis title turned on its side, then the widest label a temperature gives.
  const double left = kPad + metrics.height() + kGap + metrics.horizontalAdvance(QStringLiteral("-188.8")) + kGap;
  const double right =
      with_humidity ? kGap + metrics.horizontalAdvance(QStringLiteral("100")) + kGap + metrics.height() + kPad
                    : kPad + kGap;
  // Two lines of time labels.
  const double bottom = kGap + 2.0 * metrics.height() + kPad;
  return {left, right, bottom};
}

double ChartPainter::plot_width(const QRectF& area, bool with_humidity) const {
  const Margins m = margins(with_humidity);
  // An area narrower than its margins would give a negative width; one pixel is the least that
  // later divisions and rectangles get.
  return std::max(1.0, area.width() - m.left - m.right);
}

int ChartPainter::time_lines(double plot_width) {
  // A plot 960 wide gets 10 lines; one of 100 would get 1 and is raised to 2, and one of 1500
  // would get 15 and is held at 12.
  return std::clamp(static_cast<int>(plot_width / kPixelsPerTimeLine), 2, 12);
}

ChartPainter::Layout ChartPainter::layout(const QRectF& area, const ChartFigure& figure) const {
  Layout out;
  const QFontMetricsF title(fonts_.title);
  const QFontMetricsF text(fonts_.text);
  out.title = QRectF(area.left() + kPad, area.top() + kPad, std::max(0.0, area.width() - 2 * kPad), title.height());

  // The legend flows left to right under the title, on as many rows as it needs.
  double x = area.left() + kPad;
  double y = out.title.bottom() + kGap / 2;
  const double right = area.right() - kPad;
  for (const LegendEntry& entry : figure.legend) {
    const double width = kSwatchWidth + 4.0 + text.horizontalAdvance(text_of(entry.text));
    // The first entry of a row is never wrapped, even when it is too wide by itself, since a new
    // row would offer no more room and leave an empty one behind.
    if (x > area.left() + kPad && x + width > right) {
      x = area.left() + kPad;
      y += text.height() + 2.0;
    }
    LegendItem item;
    item.entry = entry;
    item.swatch = QRectF(x, y + (text.height() - 10.0) / 2, kSwatchWidth, 10.0);
    // drawText at a point takes the baseline, hence the ascent added to the top of the row; the
    // swatch above is centred on the same row.
    item.text_at = QPointF(x + kSwatchWidth + 4.0, y + text.ascent());
    out.legend.push_back(item);
    x += width + kLegendSpacing;
  }
  const double legend_bottom = figure.legend.empty() ? out.title.bottom() : y + text.height();

  const Margins m = margins(figure.with_humidity);
  // The half line of text leaves room for the topmost temperature label, which is centred on its
  // grid line and may reach above the plot.
  const double top = legend_bottom + kGap + text.height() / 2;
  // Uses the same function that callers ask for the width beforehand, so the columns they reduced
  // to match the plot drawn here.
  out.plot = QRectF(area.left() + m.left, top, plot_width(area, figure.with_humidity),
                    std::max(1.0, area.bottom() - m.bottom - top));
  return out;
}

double ChartPainter::x_of(const QRectF& plot, const ChartView& view, double time) {
  // The minimum of one second avoids a division by zero on an empty view. With a span of 3600 and
  // a plot 600 wide starting at 50, a time 900 after the start falls at 200. Times outside the
  // view are not clamped and land outside the plot.
  const double span = std::max<double>(1.0, static_cast<double>(view.span()));
  return plot.left() + (time - static_cast<double>(view.from)) / span * plot.width();
}

double ChartPainter::y_of(const QRectF& plot, const ValueAxis& axis, double value) {
  const double span = axis.high > axis.low ? axis.high - axis.low : 1.0;
  // Device y grows downwards, so values are measured up from the bottom. On an axis from 0 to 10,
  // with the bottom at 300 and a height of 200, the value 4 falls at 220. An axis without extent
  // is treated as one unit high.
  return plot.bottom() - (value - axis.low) / span * plot.height();
}

void ChartPainter::paint(QPainter& painter, const QRectF& area, const ChartFigure& figure) const {
  const Layout lay = layout(area, figure);
  const QRectF& plot = lay.plot;
  const QFontMetricsF text(fonts_.text);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillRect(area, colour(palette::SURFACE));

  // Title and legend.
  painter.setFont(fonts_.title);
  painter.setPen(colour(palette::TEXT));
  const QFontMetricsF title_metrics(fonts_.title);
  // Cutting in the middle keeps the start of the logger's name and the end of the period when the
  // title is too long.
  painter.drawText(lay.title, Qt::AlignLeft | Qt::AlignVCenter,
                   title_metrics.elidedText(text_of(figure.title), Qt::ElideMiddle, lay.title.width()));
  painter.setFont(fonts_.text);
  for (const LegendItem& item : lay.legend) {
    const QColor tint = colour(item.entry.colour);
    const QRectF& s = item.swatch;
    switch (item.entry.kind) {
      case LegendEntry::Kind::line:
        // The swatch copies the look of a series in the plot: a light band with the mean line
        // through it.
        painter.fillRect(s.adjusted(0, 1, 0, -1), colour(item.entry.colour, kBandAlpha));
        painter.setPen(QPen(tint, 2.0));
        painter.drawLine(QPointF(s.left(), s.center().y()), QPointF(s.right(), s.center().y()));
        break;
      case LegendEntry::Kind::dashed:
        painter.setPen(QPen(tint, 1.5, Qt::DashLine));
        painter.drawLine(QPointF(s.left(), s.center().y()), QPointF(s.right(), s.center().y()));
        break;
      case LegendEntry::Kind::shade:
        painter.fillRect(s, colour(item.entry.colour, kShadeAlpha));
        break;
      case LegendEntry::Kind::mark:
        painter.fillRect(QRectF(s.center().x() - kMarkSize / 2, s.center().y() - kMarkSize / 2, kMarkSize, kMarkSize),
                         tint);
        break;
    }
    // Each swatch may have left its own pen behind, so the text colour is set again for every
    // entry.
    painter.setPen(colour(palette::TEXT));
    painter.drawText(item.text_at, text_of(item.entry.text));
  }

  // Grid and axes' labels.
  const ChartView& view = figure.view;
  // The grid goes first so that shading, bands and lines cover it.
  painter.setPen(QPen(colour(palette::CHART_GRID), 1.0));
  for (const double v : figure.temperature.ticks) {
    const double y = crisp(y_of(plot, figure.temperature, v));
    painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
  }
  for (const TimeTick& tick : figure.time_ticks) {
    const double x = crisp(x_of(plot, view, static_cast<double>(tick.time)));
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
  }
  painter.setPen(colour(palette::MUTED));
  // The same sample text that margins() measured, so the label boxes fit the room reserved at the
  // left.
  const double label_width = text.horizontalAdvance(QStringLiteral("-188.8"));
  for (const double v : figure.temperature.ticks) {
    const double y = y_of(plot, figure.temperature, v);
    painter.drawText(QRectF(plot.left() - kGap - label_width, y - text.height() / 2, label_width, text.height()),
                     Qt::AlignRight | Qt::AlignVCenter, text_of(figure.temperature.label(v)));
  }
  // Moves the origin to the middle of the plot's height and turns around it, so the text box is
  // centred on zero. After the turn its length runs along the plot's height, which is therefore
  // the limit for shortening. -90 reads upwards, 90 downwards.
  const auto side_title = [&](const QString& label, double x, double angle) {
    painter.save();
    painter.translate(x, plot.center().y());
    painter.rotate(angle);
    painter.drawText(QRectF(-plot.height() / 2, -text.height() / 2, plot.height(), text.height()), Qt::AlignCenter,
                     text.elidedText(label, Qt::ElideRight, plot.height()));
    painter.restore();
  };
  side_title(QStringLiteral("Temperatura (°C)"), area.left() + kPad + text.height() / 2, -90.0);
  if (figure.with_humidity) {
    for (const double v : figure.humidity.ticks) {
      const double y = y_of(plot, figure.humidity, v);
      painter.drawText(QRectF(plot.right() + kGap, y - text.height() / 2, label_width, text.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, text_of(figure.humidity.label(v)));
    }
    side_title(QStringLiteral("Humedad relativa (%)"), area.right() - kPad - text.height() / 2, 90.0);
  }
  for (const TimeTick& tick : figure.time_ticks) {
    const double x = x_of(plot, view, static_cast<double>(tick.time));
    const auto line = [&](const std::string& label, double top) {
      const QString shown = text_of(label);
      const double width = text.horizontalAdvance(shown);
      // Centred under its line, kept inside the area.
      const double left = std::clamp(x - width / 2, area.left() + kPad, area.right() - kPad - width);
      painter.drawText(QPointF(left, top + text.ascent()), shown);
    };
    line(tick.label, plot.bottom() + kGap / 2);
    // Ticks without a date leave the second line of labels blank.
    if (!tick.date.empty()) {
      line(tick.date, plot.bottom() + kGap / 2 + text.height());
    }
  }

  // Inside the plot.
  painter.save();
  // The clip is one pixel wider than the plot so that strokes lying on its edge are not cut in
  // half. It also hides what clamp_to leaves beyond the edges.
  painter.setClipRect(plot.adjusted(-1, -1, 1, 1));
  const double half = figure.column_seconds / 2.0;
  for (const ExcursionSpan& span : figure.series.excursions) {
    // A reduced time stands for a whole pixel column. With 60 seconds a column, an excursion of a
    // single time t is shaded from t - 30 to t + 30, and at least one pixel wide.
    const double from = x_of(plot, view, static_cast<double>(span.from) - half);
    const double to = x_of(plot, view, static_cast<double>(span.to) + half);
    painter.fillRect(QRectF(from, plot.top(), std::max(1.0, to - from), plot.height()),
                     colour(palette::CHART_EXCURSION, kShadeAlpha));
  }
  const auto draw_runs = [&](const std::vector<ChartRun>& runs, const ValueAxis& axis, std::string_view tint) {
    const QColor line_colour = colour(tint);
    // Runs are drawn one by one and never joined, which leaves the gaps between them open.
    for (const ChartRun& run : runs) {
      std::vector<QPointF> highs;
      std::vector<QPointF> lows;
      std::vector<QPointF> means;
      highs.reserve(run.size());
      lows.reserve(run.size());
      means.reserve(run.size());
      for (const ChartColumn& c : run) {
        const double x = x_of(plot, view, static_cast<double>(c.time));
        highs.emplace_back(x, clamp_to(plot, y_of(plot, axis, c.high.value)));
        lows.emplace_back(x, clamp_to(plot, y_of(plot, axis, c.low.value)));
        means.emplace_back(x, clamp_to(plot, y_of(plot, axis, c.mean)));
      }
      // Without antialiasing: the band's edges are soft anyway, and smoothing
      // each of a million pixels of it costs more than the rest of the picture.
      // Column by column: the rasteriser fills thousands of small convex
      // polygons far faster than one polygon with thousands of edges.
      painter.setRenderHint(QPainter::Antialiasing, false);
      painter.setPen(Qt::NoPen);
      painter.setBrush(colour(tint, kBandAlpha));
      for (std::size_t i = 1; i < run.size(); ++i) {
        // The corners go round the outline: along the highs, then back along the lows. Taking the
        // lows in the other order would cross the sides and no longer give a convex shape.
        const std::array<QPointF, 4> quad = {highs[i - 1], highs[i], lows[i], lows[i - 1]};
        painter.drawConvexPolygon(quad.data(), static_cast<int>(quad.size()));
      }
      // Smoothing comes back on here for the mean line and for everything drawn after it.
      painter.setRenderHint(QPainter::Antialiasing, true);
      painter.setBrush(Qt::NoBrush);
      // With one column the loop above has filled nothing and there is no segment to draw, so it
      // gets a vertical stroke from high to low and a dot at the mean.
      if (run.size() == 1) {
        // A sample alone between two gaps has no line to be part of.
        painter.setPen(QPen(colour(tint, kBandAlpha * 3), 2.0));
        painter.drawLine(highs.front(), lows.front());
        painter.setPen(Qt::NoPen);
        painter.setBrush(line_colour);
        painter.drawEllipse(means.front(), 2.5, 2.5);
        painter.setBrush(Qt::NoBrush);
        continue;
      }
      // One pixel wide, which the rasteriser draws on its fast path; the band gives the line its body.
      painter.setPen(QPen(line_colour, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      std::vector<QLineF> segments;
      segments.reserve(means.size());
      for (std::size_t i = 1; i < means.size(); ++i) {
        segments.emplace_back(means[i - 1], means[i]);
      }
      painter.drawLines(segments.data(), static_cast<int>(segments.size()));
    }
  };
  if (figure.with_humidity) {
    // Humidity comes first, so the temperature lies on top where the two cross.
    draw_runs(figure.series.humidity, figure.humidity, palette::CHART_HUMIDITY);
  }
  draw_runs(figure.series.temperature, figure.temperature, palette::CHART_TEMPERATURE);

  if (figure.with_thresholds) {
    const auto threshold = [&](double value, const std::string& label, std::string_view tint, bool above) {
      // Two whole rows.
      const double y = std::round(y_of(plot, figure.temperature, value));
      painter.setPen(QPen(colour(tint), 2.0, Qt::DashLine, Qt::FlatCap));
      painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
      const QString shown = text_of(label);
      const double width = text.horizontalAdvance(shown) + 6.0;
      // The high limit has its label above the line and the low one below, so with the high limit
      // on top the two labels point away from each other.
      const QRectF box(plot.right() - width - 2.0, above ? y - text.height() - 1.0 : y + 1.0, width, text.height());
      // A mostly opaque backing, 208 of 255, keeps the label readable over the series already
      // drawn beneath it.
      painter.fillRect(box, colour(palette::SURFACE, 0xD0));
      painter.setPen(colour(tint));
      painter.drawText(box, Qt::AlignCenter, shown);
    };
    threshold(figure.alta, figure.alta_label, palette::CHART_HIGH_THRESHOLD, true);
    threshold(figure.baja, figure.baja_label, palette::CHART_LOW_THRESHOLD, false);
  }
  for (const std::int64_t t : figure.series.diagnostics) {
    const double x = x_of(plot, view, static_cast<double>(t));
    // Only the time places a mark; it sits one pixel above the bottom edge, whatever the
    // temperature axis shows.
    painter.fillRect(QRectF(x - kMarkSize / 2, plot.bottom() - kMarkSize - 1.0, kMarkSize, kMarkSize),
                     colour(palette::CHART_DIAGNOSTIC));
  }
  if (!figure.has_samples()) {
    painter.setPen(colour(palette::MUTED));
    painter.drawText(plot, Qt::AlignCenter, text_of(std::string(TEXTO_SIN_MUESTRAS)));
  }
  // Drops the clip, so that the frame is drawn with its full pen and over the ends of the data.
  painter.restore();

  painter.setPen(QPen(colour(palette::BORDER), 1.0));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(plot);
  painter.restore();
}

QImage ChartPainter::image(const ChartFigure& figure, QSize size, qreal pixel_ratio) const {
  // The buffer is in device pixels while painting stays in logical ones: a size of 400 x 300 at
  // ratio 2 gives 800 x 600 pixels, and the ratio set next makes the painter scale by 2.
  QImage image(size * pixel_ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(pixel_ratio);
  image.fill(colour(palette::SURFACE));
  QPainter painter(&image);
  paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), figure);
  // Painting is ended explicitly so that no active painter holds the image when it is returned.
  painter.end();
  return image;
}

}  // namespace tarnel

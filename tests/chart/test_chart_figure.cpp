// What a chart's figure holds (title, legend, threshold labels, axes, the
// image's file name) and that the painter draws it: each element found in
// the pixels of an image, where the figure says it is.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>

#include "chart/ChartFigure.h"
#include "chart/ChartPainter.h"
#include "foundations/palette.h"
#include "foundations/time_texts.h"
#include "support/qt/QtTestApplication.h"

namespace tarnel {
namespace {

constexpr std::int64_t T = 1742216400;  // 17/03/2025 14:00:00 local
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kHour = 3600;

constexpr ChartView kDayView{T - kDay, T, 800};

ChartColumn column(std::int64_t time, double mean, double low, double high, std::int64_t count = 10) {
  return {time, mean, {time, low, 0}, {time, high, 0}, count};
}

// A 2–8 °C room over a day: 5 °C with a swing, one excursion to 9.5 °C at noon.
ReducedSeries fridge_day() {
  ReducedSeries series;
  ChartRun run;
  for (std::int64_t t = T - kDay; t <= T; t += 600) {
    const bool excursion = t >= T - 2 * kHour && t < T - kHour;
    run.push_back(excursion ? column(t, 9.0, 8.5, 9.5) : column(t, 5.0, 4.5, 5.5));
  }
  series.temperature.push_back(run);
  series.excursions.push_back({T - 2 * kHour, T - kHour, true});
  return series;
}

const ChartSubject kFridge{"Cámara 1", 8 * 128, 2 * 128, false};

std::vector<std::string> legend_texts(const ChartFigure& figure) {
  std::vector<std::string> texts;
  for (const LegendEntry& e : figure.legend) {
    texts.push_back(e.text);
  }
  return texts;
}

TEST(ChartFigure, TitleNamesTheLoggerAndThePeriodShown) {
  const ChartFigure figure = make_chart_figure(kFridge, kDayView, fridge_day(), 108.0, 8);
  EXPECT_EQ(figure.title, "Cámara 1 · 16/03/2025 14:00 \u2013 17/03/2025 14:00");
  EXPECT_EQ(figure.alta_label, "Tª alta 8.0 °C");
  EXPECT_EQ(figure.baja_label, "Tª baja 2.0 °C");
  // The thresholds and the excursion's peak on the axis, 2 and 8 on lines.
  EXPECT_EQ(figure.temperature.ticks, (std::vector<double>{0, 2, 4, 6, 8, 10}));
  EXPECT_FALSE(figure.time_ticks.empty());
  EXPECT_LE(figure.time_ticks.size(), 8U);
  // Nothing to show: the name alone, no period.
  EXPECT_EQ(make_chart_figure(kFridge, kDayView, {}, 108.0, 8).title, "Cámara 1");
  EXPECT_FALSE(make_chart_figure(kFridge, kDayView, {}, 108.0, 8).has_samples());
}

TEST(ChartFigure, TheLegendNamesEverySeriesShown) {
  using Texts = std::vector<std::string>;
  EXPECT_EQ(legend_texts(make_chart_figure(kFridge, kDayView, fridge_day(), 108.0, 8)),
            (Texts{"Temperatura", "Tª alta", "Tª baja", "Excursión"}));
  ChartSubject both = kFridge;
  both.with_humidity = true;
  ReducedSeries with_codes = fridge_day();
  with_codes.diagnostics.push_back(T - 3 * kHour);
  EXPECT_EQ(legend_texts(make_chart_figure(both, kDayView, with_codes, 108.0, 8)),
            (Texts{"Temperatura", "Humedad", "Tª alta", "Tª baja", "Excursión", "Error de sensor"}));
  // Each series in a colour of its own.
  const ChartFigure figure = make_chart_figure(both, kDayView, with_codes, 108.0, 8);
  std::vector<std::string_view> colours;
  for (const LegendEntry& e : figure.legend) {
    EXPECT_EQ(std::count(colours.begin(), colours.end(), e.colour), 0) << e.text;
    colours.push_back(e.colour);
  }
}

TEST(ChartFigure, ImageNameSaysThePeriodInDays) {
  EXPECT_EQ(chart_image_name("Cámara 1", kDayView), "Cámara 1 - 2025-03-16 a 2025-03-17.png");
  const ChartView year{local_to_unix(2024, 12, 31, 23, 30).value(), local_to_unix(2025, 1, 1, 0, 30).value(), 100};
  EXPECT_EQ(chart_image_name("Congelador", year), "Congelador - 2024-12-31 a 2025-01-01.png");
}

// Pixels of the image near a colour, as a share of the row or column searched.
bool near(QColor a, QColor b, int tolerance = 40) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

int matching_in_row(const QImage& image, int y, int from_x, int to_x, QColor wanted, int tolerance = 40) {
  int n = 0;
  for (int x = from_x; x < to_x; ++x) {
    n += near(image.pixelColor(x, y), wanted, tolerance) ? 1 : 0;
  }
  return n;
}

// The best of the rows around a line's height (a line may fall between two rows).
int matching_near_row(const QImage& image, double y, int from_x, int to_x, QColor wanted) {
  int best = 0;
  for (int row = static_cast<int>(y) - 1; row <= static_cast<int>(y) + 1; ++row) {
    best = std::max(best, matching_in_row(image, row, from_x, to_x, wanted));
  }
  return best;
}

class ChartPainterTest : public ::testing::Test {
 protected:
  ChartPainterTest() { test::ensure_qt_application(); }
  ChartPainter painter;
};

TEST_F(ChartPainterTest, DrawsThresholdsShadeLineAndTitleWhereTheFigureSays) {
  const QSize size(900, 500);
  const QRectF area(QPointF(0, 0), QSizeF(size));
  const int columns = static_cast<int>(painter.plot_width(area, false));
  const ChartView view{T - kDay, T, columns};
  const ChartFigure figure = make_chart_figure(kFridge, view, fridge_day(), 108.0, 8);
  const QImage image = painter.image(figure, size);
  ASSERT_EQ(image.size(), size);
  const QRectF plot = painter.layout(area, figure).plot;
  ASSERT_EQ(static_cast<int>(plot.width()), columns);

  // Both thresholds dashed across the plot, in their own colours.
  const auto y_of = [&](double value) { return ChartPainter::y_of(plot, figure.temperature, value); };
  const auto row = [&](double value) { return static_cast<int>(y_of(value)); };
  const int left = static_cast<int>(plot.left()) + 2;
  const int middle = static_cast<int>(plot.center().x());
  const QColor high = QColor::fromString(palette::CHART_HIGH_THRESHOLD);
  const QColor low = QColor::fromString(palette::CHART_LOW_THRESHOLD);
  EXPECT_GT(matching_near_row(image, y_of(8.0), left, middle, high), (middle - left) / 4);
  EXPECT_GT(matching_near_row(image, y_of(2.0), left, middle, low), (middle - left) / 4);
  EXPECT_EQ(matching_near_row(image, y_of(2.0), left, middle, high), 0);

  // The excursion shaded from top to bottom of the plot, nowhere else.
  const int inside = static_cast<int>(ChartPainter::x_of(plot, view, static_cast<double>(T - 90 * 60)));
  const int outside = static_cast<int>(ChartPainter::x_of(plot, view, static_cast<double>(T - 6 * kHour)));
  const int clear_row = row(3.0);
  const QColor shade = image.pixelColor(inside, clear_row);
  EXPECT_GT(shade.red(), shade.blue() + 40) << "amber over white";
  EXPECT_TRUE(near(image.pixelColor(outside, clear_row), Qt::white, 6));

  // The mean line: dark at 5 °C away from the excursion.
  const QColor line = QColor::fromString(palette::CHART_TEMPERATURE);
  int dark = 0;
  for (int y = row(5.0) - 2; y <= row(5.0) + 2; ++y) {
    dark += near(image.pixelColor(outside, y), line, 90) ? 1 : 0;
  }
  EXPECT_GT(dark, 0);

  // The title and the threshold's value are drawn: dark text pixels in the title row,
  // red ones above the high threshold at the right edge.
  const QRectF title = painter.layout(area, figure).title;
  EXPECT_GT(matching_in_row(image, static_cast<int>(title.center().y()), static_cast<int>(title.left()),
                            static_cast<int>(title.left()) + 200, QColor::fromString(palette::TEXT), 150),
            0);
  int label = 0;
  for (int y = row(8.0) - 14; y < row(8.0) - 2; ++y) {
    label += matching_in_row(image, y, static_cast<int>(plot.right()) - 100, static_cast<int>(plot.right()), high, 120);
  }
  EXPECT_GT(label, 10);
}

TEST_F(ChartPainterTest, TheHumidityAxisTakesRoomFromThePlot) {
  const QRectF area(0, 0, 900, 500);
  EXPECT_LT(painter.plot_width(area, true), painter.plot_width(area, false));
  ChartSubject both = kFridge;
  both.with_humidity = true;
  const ChartFigure figure = make_chart_figure(both, kDayView, fridge_day(), 108.0, 8);
  const auto layout = painter.layout(area, figure);
  EXPECT_DOUBLE_EQ(layout.plot.width(), painter.plot_width(area, true));
  EXPECT_TRUE(area.contains(layout.plot));
  // The legend lies between the title and the plot.
  for (const auto& item : layout.legend) {
    EXPECT_GE(item.swatch.top(), layout.title.bottom());
    EXPECT_LT(item.swatch.bottom(), layout.plot.top());
  }
}

TEST_F(ChartPainterTest, ANarrowAreaWrapsTheLegendAndKeepsThePlotInside) {
  ChartSubject both = kFridge;
  both.with_humidity = true;
  const ChartFigure figure = make_chart_figure(both, kDayView, fridge_day(), 108.0, 8);
  const QRectF narrow(0, 0, 260, 300);
  const auto layout = painter.layout(narrow, figure);
  const double first_row = layout.legend.front().swatch.top();
  EXPECT_TRUE(std::any_of(layout.legend.begin(), layout.legend.end(),
                          [first_row](const auto& item) { return item.swatch.top() > first_row; }));
  EXPECT_TRUE(narrow.contains(layout.plot));
  const QImage image = painter.image(figure, narrow.size().toSize());
  EXPECT_FALSE(image.isNull());
}

}  // namespace
}  // namespace tarnel

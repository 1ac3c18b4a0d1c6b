/*
 * Assembles the figure that the painter later draws, without drawing anything itself. The subject
 * gives the name and thresholds, the view the period, and the reduced series the data. From these
 * come the labels, the value axes, the time ticks and finally the legend, which reads the
 * half-built figure and so has to be made after the flags and the series are set.
 */
#include "chart/ChartFigure.h"

#include <algorithm>
#include <array>
#include <utility>

#include "foundations/palette.h"
#include "foundations/readings.h"
#include "foundations/time_texts.h"

namespace tarnel {

namespace {

std::string local_text(std::int64_t t, const char* format) { return format_local_time(t, format).value_or("?"); }

std::string threshold_label(std::string_view name, double degrees) {
  return std::string(name) + " " + texto_un_decimal(degrees) + " °C";
}

std::vector<LegendEntry> legend_of(const ChartFigure& figure) {
  using Kind = LegendEntry::Kind;
  std::vector<LegendEntry> legend{{Kind::line, palette::CHART_TEMPERATURE, "Temperatura"}};
  if (figure.with_humidity) {
    legend.push_back({Kind::line, palette::CHART_HUMIDITY, "Humedad"});
  }
  if (figure.with_thresholds) {
    legend.push_back({Kind::dashed, palette::CHART_HIGH_THRESHOLD, "Tª alta"});
    legend.push_back({Kind::dashed, palette::CHART_LOW_THRESHOLD, "Tª baja"});
  }
  legend.push_back({Kind::shade, palette::CHART_EXCURSION, "Excursión"});
  // Diagnostics get an entry only when the series holds some, whereas the excursion entry is there
  // even with nothing shaded.
  if (!figure.series.diagnostics.empty()) {
    legend.push_back({Kind::mark, palette::CHART_DIAGNOSTIC, "Error de sensor"});
  }
  return legend;
}

}  // namespace

ChartFigure make_chart_figure(const ChartSubject& subject, const ChartView& view, ReducedSeries series,
                              double column_seconds, int time_lines) {
  ChartFigure figure;
  figure.view = view;
  // The series is moved in first because the title, the axis range and the legend below all read
  // it from the figure.
  figure.series = std::move(series);
  figure.with_humidity = subject.with_humidity;
  figure.column_seconds = column_seconds;
  figure.with_thresholds = true;
  figure.alta = temperature_to_float(subject.alta);
  figure.baja = temperature_to_float(subject.baja);
  figure.alta_label = threshold_label("Tª alta", figure.alta);
  figure.baja_label = threshold_label("Tª baja", figure.baja);
  figure.title = figure.has_samples() ? subject.nombre + " · " + chart_period_text(view) : subject.nombre;

  // The range starts from the thresholds and is then widened by the samples, so both limits count
  // even if no sample comes near them. With limits 2 and 8 and samples from 4 to 11, the axis is
  // asked for 2 to 11.
  double lowest = std::min(figure.alta, figure.baja);
  double highest = std::max(figure.alta, figure.baja);
  for (const ChartRun& run : figure.series.temperature) {
    for (const ChartColumn& column : run) {
      // The extremes of a column are used and not its mean, since the band is drawn out to them.
      lowest = std::min(lowest, column.low.value);
      highest = std::max(highest, column.high.value);
    }
  }
  const std::array<double, 2> thresholds{figure.alta, figure.baja};
  figure.temperature = temperature_axis(lowest, highest, thresholds);
  if (figure.with_humidity) {
    figure.humidity = humidity_axis();
  }
  figure.time_ticks = time_ticks(view.from, view.to, time_lines);
  figure.legend = legend_of(figure);
  return figure;
}

ChartFigure empty_chart_figure(const ChartView& view, int time_lines) {
  ChartFigure figure;
  figure.view = view;
  // With no samples or thresholds to span, a fixed 0 to 30 °C is used. The flags keep their false
  // defaults, so the legend comes down to temperature and excursion.
  figure.temperature = temperature_axis(0.0, 30.0);
  figure.time_ticks = time_ticks(view.from, view.to, time_lines);
  figure.legend = legend_of(figure);
  return figure;
}

std::string chart_period_text(const ChartView& view) {
  return local_text(view.from, "%d/%m/%Y %H:%M") + " \u2013 " + local_text(view.to, "%d/%m/%Y %H:%M");
}

std::string chart_image_name(const std::string& base, const ChartView& view) {
  return base + " - " + local_text(view.from, "%Y-%m-%d") + " a " + local_text(view.to, "%Y-%m-%d") + ".png";
}

}  // namespace tarnel

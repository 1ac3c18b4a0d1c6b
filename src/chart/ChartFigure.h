#pragma once
// Everything one picture of a logger's chart shows, in numbers and texts:
// the title with the logger and the period, the reduced series, the axes
// with their lines, both thresholds with their values, and the legend. The
// window, the saved image and the printed report draw the same figure
// (ChartPainter), so that what is filed is what was seen.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chart/ChartView.h"
#include "chart/ReducedSeries.h"
#include "chart/chart_axes.h"

namespace tarnel {

struct LegendEntry {
  enum class Kind { line, dashed, shade, mark };
  Kind kind = Kind::line;
  std::string_view colour;  // a palette entry
  std::string text;
  bool operator==(const LegendEntry&) const = default;
};

// What the figure is of.
struct ChartSubject {
  std::string nombre;
  // Raw thresholds, 1/128 °C.
  std::int64_t alta = 0;
  std::int64_t baja = 0;
  bool with_humidity = false;
  bool operator==(const ChartSubject&) const = default;
};

struct ChartFigure {
  // "{nombre} · {desde} – {hasta}"; the name alone while there is nothing to show.
  std::string title;
  ChartView view;
  ReducedSeries series;
  bool with_humidity = false;
  ValueAxis temperature;
  ValueAxis humidity;  // with humidity only
  std::vector<TimeTick> time_ticks;
  // The thresholds in °C, drawn when a device is shown, and their labels ("Tª alta 8.0 °C").
  bool with_thresholds = false;
  double alta = 0.0;
  double baja = 0.0;
  std::string alta_label;
  std::string baja_label;
  std::vector<LegendEntry> legend;
  // Seconds of one pixel column: excursions are widened by half of it each way.
  double column_seconds = 1.0;

  bool has_samples() const { return !series.temperature.empty() || !series.humidity.empty(); }
};

inline constexpr std::string_view TEXTO_SIN_MUESTRAS = "Sin muestras";

// At most `time_lines` lines on the time axis (what the width holds).
ChartFigure make_chart_figure(const ChartSubject& subject, const ChartView& view, ReducedSeries series,
                              double column_seconds, int time_lines);
// An empty chart: no device, the stretch of `view`.
ChartFigure empty_chart_figure(const ChartView& view, int time_lines);

// "{desde} – {hasta}" in local "dd/mm/aaaa HH:MM".
std::string chart_period_text(const ChartView& view);
// "{base} - {desde AAAA-MM-DD} a {hasta AAAA-MM-DD}.png"; `base` is already a safe file name.
std::string chart_image_name(const std::string& base, const ChartView& view);

}  // namespace tarnel

/*
 * Turns a chosen range into the stretch of time a chart draws. The right edge is the record's last
 * time; the left edge lies the range's length before it, or as far back as the record goes for the
 * range that has no length.
 */
#include "chart/ChartView.h"

#include <algorithm>

namespace tarnel {

namespace {

// A record of one sample, or of samples at one time, still gets a stretch to show.
constexpr std::int64_t kMinimumSpan = 3600;

}  // namespace

std::string_view chart_range_label(ChartRange range) {
  switch (range) {
    case ChartRange::dia:
      return "24 h";
    case ChartRange::semana:
      return "7 días";
    case ChartRange::mes:
      return "30 días";
    case ChartRange::todo:
      return "Todo";
  }
  return "";
}

std::optional<std::int64_t> chart_range_seconds(ChartRange range) {
  switch (range) {
    case ChartRange::dia:
      return 24 * 3600;
    case ChartRange::semana:
      return 7 * 24 * 3600;
    case ChartRange::mes:
      return 30 * 24 * 3600;
    case ChartRange::todo:
      return std::nullopt;
  }
  return std::nullopt;
}

ChartView chart_range_view(ChartRange range, const ChartExtent& extent, int columns) {
  ChartView view;
  view.columns = std::max(1, columns);
  view.to = extent.last;
  const std::int64_t span = chart_range_seconds(range).value_or(std::max(kMinimumSpan, extent.last - extent.first));
  view.from = view.to - span;
  return view;
}

}  // namespace tarnel

#pragma once
// The stretch of time a chart shows, and its ranges: "24 h", "7 días",
// "30 días" and "Todo", each with the newest sample at the right edge.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnel {

struct ChartView {
  std::int64_t from = 0;  // Unix seconds, both ends included
  std::int64_t to = 0;
  int columns = 1;  // pixel columns of the plot area

  std::int64_t span() const { return to - from; }
  bool operator==(const ChartView&) const = default;
};

// Times of the lowest and the highest drawable positions of a record.
struct ChartExtent {
  std::int64_t first = 0;
  std::int64_t last = 0;
};

enum class ChartRange { dia, semana, mes, todo };

inline constexpr std::array<ChartRange, 4> CHART_RANGES = {ChartRange::dia, ChartRange::semana, ChartRange::mes,
                                                           ChartRange::todo};

std::string_view chart_range_label(ChartRange range);
// Seconds shown by a range; nothing for "Todo", which shows the whole record.
std::optional<std::int64_t> chart_range_seconds(ChartRange range);
// The range's view of a record: its newest sample at the right.
ChartView chart_range_view(ChartRange range, const ChartExtent& extent, int columns);

}  // namespace tarnel

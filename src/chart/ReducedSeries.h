#pragma once
// What the chart draws of one device's record for one view. A line joins the
// columns of one run only; runs end at gaps in the record. Each pixel column
// of the view gives one entry per run: the mean of its samples, where the line
// goes, and its lowest and highest sample, the band around the line, so that
// no peak is lost however many samples the column holds.

#include <cstdint>
#include <vector>

namespace tarnel {

struct ChartPoint {
  std::int64_t time = 0;      // Unix seconds
  double value = 0.0;         // °C or % relative humidity
  std::int64_t position = 0;  // flash position of the sample
  bool operator==(const ChartPoint&) const = default;
};

// The samples of one run that fall in one pixel column.
struct ChartColumn {
  std::int64_t time = 0;  // the mean of their times
  double mean = 0.0;      // °C or %; a column of one sample holds its value
  ChartPoint low;         // the lowest of them (the earliest of equals)
  ChartPoint high;        // the highest
  std::int64_t count = 0;
  bool operator==(const ChartColumn&) const = default;
};

using ChartRun = std::vector<ChartColumn>;

// Consecutive samples beyond a threshold, from the first to the last of them.
struct ExcursionSpan {
  std::int64_t from = 0;
  std::int64_t to = 0;
  bool high = true;  // above the high threshold, else below the low one
  bool operator==(const ExcursionSpan&) const = default;
};

struct ReducedSeries {
  std::vector<ChartRun> temperature;
  std::vector<ChartRun> humidity;
  // Times of sensor diagnostic codes, at most one per column: marks, not temperatures.
  std::vector<std::int64_t> diagnostics;
  std::vector<ExcursionSpan> excursions;
  bool operator==(const ReducedSeries&) const = default;
};

}  // namespace tarnel

#pragma once
// Where a chart's axes put their lines and what the lines say. Values go on
// round steps (1, 2 or 5 × 10^n) that give about 5–8 lines, on the
// thresholds too where a step allows. Times go on whole minutes, hours,
// days, weeks, months or years of local time, as many as the width holds;
// the first line and each change of day or year carry the date, so that a
// picture always tells its year.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarnel {

struct ValueAxis {
  double low = 0.0;
  double high = 1.0;
  double step = 1.0;
  int decimals = 0;  // of every label
  std::vector<double> ticks;  // low, low + step, …, high

  // The value with the axis' decimals, a full stop as decimal mark, whatever the locale.
  std::string label(double value) const;
  bool operator==(const ValueAxis&) const = default;
};

// The temperature axis for values from `lowest` to `highest` (the samples
// shown and the thresholds), with a little room at both ends. Among the
// steps that give 5–8 lines the smallest one that puts every value of
// `on_lines` on a line, else the smallest.
ValueAxis temperature_axis(double lowest, double highest, std::span<const double> on_lines = {});
// Relative humidity: 0–100 % every 20.
ValueAxis humidity_axis();

struct TimeTick {
  std::int64_t time = 0;  // Unix seconds
  std::string label;      // "14:00", "17/03", "mar", "2025"
  std::string date;       // under the label, where the day or the year changes; else ""
  bool operator==(const TimeTick&) const = default;
};

// At most `most` lines (at least one step is always tried: minutes) from `from` to `to`.
std::vector<TimeTick> time_ticks(std::int64_t from, std::int64_t to, int most);

}  // namespace tarnel

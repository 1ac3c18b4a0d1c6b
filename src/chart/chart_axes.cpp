/*
 * Chooses where a chart's grid lines go and what is written at them. Value axes are held as
 * whole-number line indices times a step, so both ends of an axis lie on a line. For time, steps
 * are tried from fine to coarse; each is laid out on the local calendar, and the first that gives
 * at least one line and no more than allowed is labelled and returned. Nothing is kept between
 * calls.
 */
#include "chart/chart_axes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <ctime>
#include <optional>

#include "foundations/time_texts.h"

namespace tarnel {

namespace {

constexpr int kFewestLines = 5;
constexpr int kMostLines = 8;
// Room above and below the values, as a share of their spread.
constexpr double kPadding = 0.05;

// The tolerance is a share of a step, as division is inexact: 0.3 / 0.1 comes out just below 3 and
// still counts as on a line.
bool on_line(double value, double step) {
  const double lines = value / step;
  return std::abs(lines - std::round(lines)) < 1e-6;
}

// Lines are kept as indices because multiplying each by the step avoids the error that adding the
// step again and again would build up.
struct Candidate {
  double step;
  std::int64_t first;  // index of the lowest line: low = first × step
  std::int64_t last;
  int lines() const { return static_cast<int>(last - first + 1); }
};

ValueAxis make_axis(const Candidate& c) {
  ValueAxis axis;
  axis.step = c.step;
  axis.low = static_cast<double>(c.first) * c.step;
  axis.high = static_cast<double>(c.last) * c.step;
  // Enough decimals to tell neighbouring lines apart: a step of 0.5 gives 1, 0.05 gives 2 and 20
  // gives 0. The small subtraction keeps 0.1 from getting a second decimal through rounding error.
  axis.decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(c.step) - 1e-9)));
  for (std::int64_t i = c.first; i <= c.last; ++i) {
    axis.ticks.push_back(static_cast<double>(i) * c.step);
  }
  return axis;
}

// ---- time --------------------------------------------------------------------------

enum class Unit { minute, hour, day, week, month, year };

struct Step {
  Unit unit;
  int count;
  std::int64_t seconds;  // about
};

constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;

// Must stay in rising order, since time_ticks() takes the first step that fits. The seconds serve
// only to rule out steps early; real months and years are placed by the calendar.
constexpr std::array<Step, 22> kSteps = {{
    {Unit::minute, 5, 5 * kMinute},  {Unit::minute, 10, 10 * kMinute}, {Unit::minute, 15, 15 * kMinute},
    {Unit::minute, 30, 30 * kMinute}, {Unit::hour, 1, kHour},          {Unit::hour, 2, 2 * kHour},
    {Unit::hour, 3, 3 * kHour},       {Unit::hour, 6, 6 * kHour},       {Unit::hour, 12, 12 * kHour},
    {Unit::day, 1, kDay},             {Unit::day, 2, 2 * kDay},         {Unit::week, 1, 7 * kDay},
    {Unit::month, 1, 30 * kDay},      {Unit::month, 2, 61 * kDay},      {Unit::month, 3, 91 * kDay},
    {Unit::month, 6, 182 * kDay},     {Unit::year, 1, 365 * kDay},      {Unit::year, 2, 730 * kDay},
    {Unit::year, 5, 1826 * kDay},     {Unit::year, 10, 3652 * kDay},    {Unit::year, 20, 7305 * kDay},
    {Unit::year, 50, 18262 * kDay},
}};

constexpr std::array<const char*, 12> kMonths = {"ene", "feb", "mar", "abr", "may", "jun",
                                                 "jul", "ago", "sep", "oct", "nov", "dic"};

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  // Counts years from March, so the leap day falls at the end and January and February belong to
  // the year before.
  y -= m <= 2 ? 1 : 0;
  // An era is 400 years, or 146097 days. Subtracting 399 first makes the division round down for
  // negative years.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the year is 1969, the era 4 and the day within it 135080: 584388 + 135080 -
  // 719468 = 0.
  return era * 146097 + doe - 719468;
}

struct Placed {
  std::int64_t time;
  std::tm local;
};

// The lines of one step, or nothing once there are more than `most`.
std::optional<std::vector<Placed>> place(const Step& step, std::int64_t from, std::int64_t to, int most) {
  std::vector<Placed> placed;
  // Returns false at the first line too many, which lets the loops give up on a step early.
  const auto keep = [&](std::int64_t t, const std::tm& local) {
    placed.push_back({t, local});
    return static_cast<int>(placed.size()) <= most;
  };
  const auto start = local_time(from);
  if (!start) {
    return std::nullopt;
  }
  switch (step.unit) {
    case Unit::minute:
    case Unit::hour: {
      // Every zone's offset is a multiple of a quarter hour (five minutes for the minute steps).
      const std::int64_t grain = step.unit == Unit::minute ? 5 * kMinute : 15 * kMinute;
      // Starts at the first multiple of the grain not before from: 1000 with a grain of 900 gives
      // 1800. Instants are stepped and their local time tested, so lines stay on round local hours
      // over a clock change, where two six-hour lines may be five or seven hours apart.
      for (std::int64_t t = (from + grain - 1) / grain * grain; t <= to; t += grain) {
        const auto local = local_time(t);
        if (!local || local->tm_sec != 0) {
          continue;
        }
        const bool wanted = step.unit == Unit::minute ? local->tm_min % step.count == 0
                                                      : local->tm_min == 0 && local->tm_hour % step.count == 0;
        if (wanted && !keep(t, *local)) {
          return std::nullopt;
        }
      }
      break;
    }
    case Unit::day:
    case Unit::week: {
      for (int i = 0;; ++i) {
        // The day number runs on past the end of the month, to 32 and beyond, so local_to_unix()
        // has to carry it into the next one. Adding 86400 seconds instead would drift off midnight
        // when the clocks change.
        const auto t = local_to_unix(start->tm_year + 1900, start->tm_mon + 1, start->tm_mday + i);
        if (!t || *t > to) {
          break;
        }
        const auto local = local_time(*t);
        // The first midnight usually lies before the view; it is skipped, not taken as the end.
        if (*t < from || !local) {
          continue;
        }
        // Counting days from a fixed date, not from the view's start, keeps two-day lines in place
        // while the view slides.
        const std::int64_t day = days_from_civil(local->tm_year + 1900, local->tm_mon + 1, local->tm_mday);
        // 1970-01-01 was a Thursday: Mondays are the days three after a multiple of seven.
        const bool wanted = step.unit == Unit::week ? (day + 3) % 7 == 0 : day % step.count == 0;
        if (wanted && !keep(*t, *local)) {
          return std::nullopt;
        }
      }
      break;
    }
    case Unit::month:
    case Unit::year: {
      const int months = step.count;
      for (int i = 0;; ++i) {
        // March 2024 is 124 * 12 + 2 = 1490; dividing by 12 gives back 124 and the remainder 2, so
        // the year carries over by itself.
        const int index = start->tm_year * 12 + start->tm_mon + i;  // months since January 1900
        const auto t = local_to_unix(1900 + index / 12, index % 12 + 1, 1);
        if (!t || *t > to) {
          break;
        }
        const auto local = local_time(*t);
        if (*t < from || !local) {
          continue;
        }
        // Year steps also go month by month and keep January only; a count of 5 keeps 2020 and
        // 2025. A month count of 3 keeps January, April, July and October.
        const bool wanted = step.unit == Unit::year ? index % 12 == 0 && (local->tm_year + 1900) % step.count == 0
                                                    : index % months == 0;
        if (wanted && !keep(*t, *local)) {
          return std::nullopt;
        }
      }
      break;
    }
  }
  return placed;
}

std::string strftime_text(const std::tm& local, const char* format) {
  std::array<char, 64> buffer{};
  const std::size_t n = std::strftime(buffer.data(), buffer.size(), format, &local);
  // strftime returns 0 when the text does not fit, which gives an empty string here.
  return {buffer.data(), n};
}

// The date goes only on the first line and where it changes, so hour lines at 22:00, 23:00 and
// 00:00 show it on the first and the last. The previous pointer looks into the placed list, which
// must not change during the loop.
std::vector<TimeTick> labelled(const Step& step, const std::vector<Placed>& placed) {
  std::vector<TimeTick> ticks;
  const std::tm* previous = nullptr;
  for (const Placed& p : placed) {
    const std::tm& t = p.local;
    const bool first = previous == nullptr;
    const bool new_year = first || t.tm_year != previous->tm_year;
    // The new year is included because the same day of two different years has the same tm_yday.
    const bool new_day = new_year || t.tm_yday != previous->tm_yday;
    TimeTick tick;
    tick.time = p.time;
    switch (step.unit) {
      case Unit::minute:
      case Unit::hour:
        tick.label = strftime_text(t, "%H:%M");
        tick.date = new_year ? strftime_text(t, "%d/%m/%Y") : new_day ? strftime_text(t, "%d/%m") : "";
        break;
      case Unit::day:
      case Unit::week:
        tick.label = strftime_text(t, "%d/%m");
        tick.date = new_year ? strftime_text(t, "%Y") : "";
        break;
      case Unit::month:
        tick.label = kMonths[static_cast<std::size_t>(t.tm_mon)];
        tick.date = new_year ? strftime_text(t, "%Y") : "";
        break;
      case Unit::year:
        tick.label = strftime_text(t, "%Y");
        break;
    }
    ticks.push_back(std::move(tick));
    previous = &p.local;
  }
  return ticks;
}

}  // namespace

std::string ValueAxis::label(double value) const {
  std::array<char, 32> buffer{};
  const auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
  // If the number does not fit the buffer the text is empty.
  std::string text(buffer.data(), error == std::errc{} ? end : buffer.data());
  // No "-0" for a line at zero.
  if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos) {
    text.erase(0, 1);
  }
  return text;
}

// Looks for the smallest step of 1, 2 or 5 times a power of ten that gives five to eight lines and
// puts a line on every value asked for. Values from 20 to 25 are padded to 19.75 and 25.25; step
// 0.5 needs 13 lines, step 1 needs 8 and is taken. If 22.5 must be on a line, no step passes and
// step 1 is used after all.
ValueAxis temperature_axis(double lowest, double highest, std::span<const double> on_lines) {
  if (!std::isfinite(lowest) || !std::isfinite(highest)) {
    lowest = 0.0;
    highest = 30.0;
  }
  if (highest < lowest) {
    std::swap(lowest, highest);
  }
  if (highest - lowest < 1.0) {
    // A flat record still gets a degree of room.
    const double middle = (lowest + highest) / 2.0;
    lowest = middle - 0.5;
    highest = middle + 0.5;
  }
  const double pad = (highest - lowest) * kPadding;
  const double low = lowest - pad;
  const double high = highest + pad;
  const int magnitude = static_cast<int>(std::floor(std::log10(high - low)));
  std::optional<Candidate> fitting;  // the smallest step with at most kMostLines
  std::optional<Candidate> chosen;
  for (int e = magnitude - 2; e <= magnitude + 1 && !chosen; ++e) {
    for (const double m : {1.0, 2.0, 5.0}) {
      const double step = m * std::pow(10.0, e);
      const Candidate c{step, static_cast<std::int64_t>(std::floor(low / step + 1e-9)),
                        static_cast<std::int64_t>(std::ceil(high / step - 1e-9))};
      if (c.lines() > kMostLines) {
        continue;
      }
      if (!fitting) {
        fitting = c;
      }
      // Larger steps of this decade would give fewer lines still.
      if (c.lines() < kFewestLines) {
        break;
      }
      // With no values asked for this holds at once.
      if (std::all_of(on_lines.begin(), on_lines.end(), [step](double v) { return on_line(v, step); })) {
        chosen = c;
        break;
      }
    }
  }
  return make_axis(chosen.value_or(fitting.value_or(Candidate{1.0, 0, 1})));
}

// Fixed at 0 to 100 with six lines, whatever the record holds.
ValueAxis humidity_axis() { return make_axis(Candidate{20.0, 0, 5}); }

std::vector<TimeTick> time_ticks(std::int64_t from, std::int64_t to, int most) {
  most = std::max(1, most);
  if (to < from) {
    std::swap(from, to);
  }
  const std::int64_t span = to - from;
  for (const Step& step : kSteps) {
    // For one day and at most 8 lines, 2 hours is ruled out (12 > 9) and 3 hours is placed. That
    // gives 8 lines, or 9 if both ends fall on one, and then 6 hours is used.
    if (span / step.seconds > most + 1) {
      continue;  // clearly too many: not even placed
    }
    if (const auto placed = place(step, from, to, most); placed && !placed->empty()) {
      return labelled(step, *placed);
    }
  }
  // Reached when no step has a line in the span, as from 12:01 to 12:04.
  return {};
}

}  // namespace tarnel

// Where the chart's axes put their lines: round value steps chosen for 5–8
// lines that put the thresholds on lines where a step allows, and time lines
// on whole local units whose labels carry the date where it changes and the
// year from the first one on (TZ is Europe/Madrid).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "chart/chart_axes.h"
#include "foundations/time_texts.h"

namespace tarnel {
namespace {

// The samples shown run from `data_low` to `data_high`; the axis holds them and the thresholds.
struct ValueCase {
  std::string name;
  double data_low;
  double data_high;
  std::vector<double> thresholds;
  double step;
  double low;
  double high;
  bool thresholds_on_lines = true;
};

void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.name; }

class TemperatureAxisTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(TemperatureAxisTest, RoundStepsWithTheThresholdsOnLines) {
  const ValueCase& c = GetParam();
  // The samples' range is widened to hold the thresholds, so the freezer's -22 to -18 becomes -25
  // to -15. Every case needs at least one threshold, as the result of min_element on an empty
  // vector must not be dereferenced.
  const double lowest = std::min(c.data_low, *std::min_element(c.thresholds.begin(), c.thresholds.end()));
  const double highest = std::max(c.data_high, *std::max_element(c.thresholds.begin(), c.thresholds.end()));
  const ValueAxis axis = temperature_axis(lowest, highest, c.thresholds);
  EXPECT_DOUBLE_EQ(axis.step, c.step);
  EXPECT_DOUBLE_EQ(axis.low, c.low);
  EXPECT_DOUBLE_EQ(axis.high, c.high);
  // Fatal, unlike the checks around it, because front() and back() below are undefined on an empty
  // vector.
  ASSERT_GE(axis.ticks.size(), 5U);
  EXPECT_LE(axis.ticks.size(), 8U);
  EXPECT_DOUBLE_EQ(axis.ticks.front(), axis.low);
  EXPECT_DOUBLE_EQ(axis.ticks.back(), axis.high);
  // The values shown fit inside, with room at both ends.
  EXPECT_LT(axis.low, lowest);
  // Strict on purpose: a value lying on the outermost line has no room. In fridge_2_to_8 the range
  // is 2 to 8, both multiples of the step, so the axis goes one step further each way, to 0 and
  // 10.
  EXPECT_GT(axis.high, highest);
  for (const double threshold : c.thresholds_on_lines ? c.thresholds : std::vector<double>{}) {
    EXPECT_TRUE(std::any_of(axis.ticks.begin(), axis.ticks.end(),
                            [threshold](double t) { return std::abs(t - threshold) < 1e-9; }))
        << threshold << " is not on a line";
  }
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rooms, TemperatureAxisTest,
    ::testing::Values(ValueCase{"fridge_2_to_8", 3.1, 6.8, {2.0, 8.0}, 2.0, 0.0, 10.0},
                      ValueCase{"fridge_with_an_excursion_to_9_5", 2.0, 9.5, {2.0, 8.0}, 2.0, 0.0, 10.0},
                      ValueCase{"freezer_minus_25_to_minus_15", -22.0, -18.0, {-25.0, -15.0}, 5.0, -30.0, -10.0},
                      ValueCase{"default_thresholds_0_and_30", 19.0, 25.0, {0.0, 30.0}, 10.0, -10.0, 40.0},
                      ValueCase{"odd_thresholds_no_step_fits", 4.0, 6.0, {3.3, 7.7}, 1.0, 3.0, 8.0, false}),
    [](const auto& info) { return info.param.name; });

TEST(TemperatureAxis, LabelsInTheStepsDecimalsWithAFullStop) {
  const ValueAxis tenths = temperature_axis(20.0, 22.0);
  EXPECT_DOUBLE_EQ(tenths.step, 0.5);
  EXPECT_EQ(tenths.decimals, 1);
  EXPECT_EQ(tenths.label(20.5), "20.5");
  const ValueAxis whole = temperature_axis(-22.0, -18.0, std::vector<double>{-25.0, -15.0});
  EXPECT_EQ(whole.decimals, 0);
  EXPECT_EQ(whole.label(-25.0), "-25");
  // Zero must not show a minus sign, whether it comes in as -0.0 or appears by rounding, as -0.04
  // does at one decimal.
  EXPECT_EQ(whole.label(-0.0), "0");
  EXPECT_EQ(tenths.label(-0.04), "0.0");
}

TEST(TemperatureAxis, AFlatOrReversedRangeStillGetsAnAxis) {
  const ValueAxis flat = temperature_axis(20.0, 20.0);
  EXPECT_LT(flat.low, 20.0);
  EXPECT_GT(flat.high, 20.0);
  EXPECT_GE(flat.ticks.size(), 5U);
  EXPECT_EQ(temperature_axis(8.0, 2.0, std::vector<double>{2.0, 8.0}),
            temperature_axis(2.0, 8.0, std::vector<double>{2.0, 8.0}));
  // No particular range is asked for when the input is not finite, only ends that can still be
  // drawn.
  const ValueAxis nothing = temperature_axis(NAN, INFINITY);
  EXPECT_TRUE(std::isfinite(nothing.low));
  EXPECT_TRUE(std::isfinite(nothing.high));
}

TEST(HumidityAxis, ZeroToAHundredEveryTwenty) {
  const ValueAxis axis = humidity_axis();
  EXPECT_EQ(axis.ticks, (std::vector<double>{0, 20, 40, 60, 80, 100}));
  EXPECT_EQ(axis.label(100.0), "100");
}

std::int64_t at(int y, int m, int d, int h = 0, int min = 0) { return local_to_unix(y, m, d, h, min).value(); }

std::vector<std::string> labels(const std::vector<TimeTick>& ticks) {
  std::vector<std::string> out;
  for (const TimeTick& t : ticks) {
    // A tick without a date gives its label alone, so "03:00" also asserts that no date is shown,
    // while "00:00|18/03" asserts both parts.
    out.push_back(t.date.empty() ? t.label : t.label + "|" + t.date);
  }
  return out;
}

using Labels = std::vector<std::string>;

TEST(TimeTicks, HoursOverADayWithTheDateOnTheFirstAndAtMidnight) {
  // Eight lines over 24 hours means one every three hours. The first whole step after 14:05 is
  // 15:00, and the last is 12:00, since the next 15:00 lies past the end.
  const auto ticks = time_ticks(at(2025, 3, 17, 14, 5), at(2025, 3, 18, 14, 5), 8);
  EXPECT_EQ(labels(ticks), (Labels{"15:00|17/03/2025", "18:00", "21:00", "00:00|18/03", "03:00", "06:00", "09:00",
                                   "12:00"}));
  EXPECT_EQ(ticks.front().time, at(2025, 3, 17, 15));
}

TEST(TimeTicks, TheUnitGrowsWithTheSpanAndTheYearShowsWhereItChanges) {
  struct Case {
    std::string name;
    std::int64_t from;
    std::int64_t to;
    int most;
    Labels expected;
  };
  // Lines start at the first whole unit inside the span: 27/12 at 09:00 is past its midnight, so
  // the days begin on 28/12, and 15 November 2024 leads to January 2025. The weekly lines fall on
  // Mondays.
  const std::vector<Case> cases = {
      {"week_in_days", at(2025, 12, 27, 9), at(2026, 1, 3, 9), 8,
       {"28/12|2025", "29/12", "30/12", "31/12", "01/01|2026", "02/01", "03/01"}},
      {"month_in_weeks", at(2025, 3, 1), at(2025, 3, 31), 6, {"03/03|2025", "10/03", "17/03", "24/03", "31/03"}},
      {"two_years_in_quarters", at(2024, 11, 15), at(2026, 11, 15), 8,
       {"ene|2025", "abr", "jul", "oct", "ene|2026", "abr", "jul", "oct"}},
      {"decades_in_years", at(2001, 6, 1), at(2024, 6, 1), 6, {"2005", "2010", "2015", "2020"}},
      {"a_zoom_of_ten_minutes", at(2025, 3, 17, 23, 55), at(2025, 3, 18, 0, 5), 4,
       {"23:55|17/03/2025", "00:00|18/03", "00:05"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(labels(time_ticks(c.from, c.to, c.most)), c.expected) << c.name;
  }
}

// Every line on a whole local unit, across both daylight-saving changes.
TEST(TimeTicks, WholeLocalHoursAcrossDaylightSavingChanges) {
  // Noon to noon is 23 hours across the March change and 25 across the October one, so neither
  // span is a plain 86400 seconds.
  for (const auto& [from, to] : {std::pair{at(2025, 3, 29, 12), at(2025, 3, 30, 12)},
                                  std::pair{at(2025, 10, 25, 12), at(2025, 10, 26, 12)}}) {
    const auto ticks = time_ticks(from, to, 8);
    ASSERT_FALSE(ticks.empty());
    EXPECT_LE(ticks.size(), 8U);
    for (const TimeTick& t : ticks) {
      const std::tm local = local_time(t.time).value();
      EXPECT_EQ(local.tm_min, 0);
      EXPECT_EQ(local.tm_sec, 0);
      EXPECT_GE(t.time, from);
      EXPECT_LE(t.time, to);
    }
    // Ten characters is dd/mm/yyyy; the short form dd/mm has five.
    EXPECT_EQ(ticks.front().date.size(), 10U) << "the first line carries the whole date";
  }
}

TEST(TimeTicks, NeverMoreThanAskedAndAlwaysOne) {
  for (const std::int64_t span : {600L, 3600L, 86400L, 86400L * 40, 86400L * 800, 86400L * 365 * 30}) {
    for (const int most : {1, 2, 5, 12}) {
      // Starting at 14:07 keeps the left end off any round unit, so a line there cannot be what
      // satisfies the "at least one" check. With a limit of 1 the two checks together demand
      // exactly one line.
      const auto ticks = time_ticks(at(2025, 3, 17, 14, 7), at(2025, 3, 17, 14, 7) + span, most);
      EXPECT_FALSE(ticks.empty()) << span << " " << most;
      EXPECT_LE(static_cast<int>(ticks.size()), most) << span << " " << most;
    }
  }
}

}  // namespace
}  // namespace tarnel

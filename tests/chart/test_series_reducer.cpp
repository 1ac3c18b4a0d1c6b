// The chart's reduction of a sample tree: breaks at gaps, peaks kept, marks
// for diagnostic codes, excursions, and new samples followed without a
// rebuild. Trees are built as downloads build them (all times trusted, so
// position 0 is the logger's hidden start-up record).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "chart/ChartView.h"
#include "chart/SeriesReducer.h"
#include "chart/usual_interval.h"
#include "foundations/readings.h"
#include "support/muestras.h"

namespace tarnel {
namespace {

using test::muestra;

constexpr std::int64_t T0 = 1765000000;  // December 2025
constexpr std::int64_t kInterval = 60;
constexpr std::int64_t kDay = 86400;
constexpr std::int32_t kRaw20 = 2560;  // 20 °C
// Raw temperatures count 128 to the degree, so 3840 is 30 °C and the low threshold is 0 °C. The
// hysteresis test passes a third value in the same unit.
const SeriesReducer::Thresholds kThresholds{3840, 0};

// Samples at positions [from, to) every kInterval seconds from T0, 20 °C and 50 % unless `edit` says otherwise.
void fill(DatosTree& tree, std::int64_t from, std::int64_t to,
          const std::function<void(std::int64_t, DatoT&)>& edit = {}) {
  // Time follows position, so sample 50 is at T0 + 3000 s unless `edit` moves it. `edit` gets the
  // finished sample and may change any field; the default empty function is skipped, as calling it
  // would throw.
  for (std::int64_t p = from; p < to; ++p) {
    DatoT d = muestra(kRaw20, T0 + p * kInterval, true, 5000);
    if (edit) {
      edit(p, d);
    }
    tree.agregar_dato(d, p);
  }
}

ChartView whole(const DatosTree& tree, int columns) {
  // An empty tree has no extent and falls back to a default one, which lets the empty-tree test go
  // through the same helper as the others.
  const auto extent = SeriesReducer::extent(tree);
  return chart_range_view(ChartRange::todo, extent.value_or(ChartExtent{}), columns);
}

ReducedSeries reduce(DatosTree& tree, int columns = 400, bool humidity = true,
                     SeriesReducer::Thresholds thresholds = kThresholds) {
  // A new reducer for every call, so nothing carries over from an earlier reduction. Tests of
  // following and rebuilding keep their own reducer instead.
  SeriesReducer reducer;
  reducer.update(tree, whole(tree, columns), thresholds, humidity);
  return reducer.series();
}

// A column's lowest sample may come before or after its highest, so the two times are put in order
// before columns are compared.
std::int64_t earliest(const ChartColumn& c) { return std::min(c.low.time, c.high.time); }
std::int64_t latest(const ChartColumn& c) { return std::max(c.low.time, c.high.time); }

// True when some run joins two columns whose samples lie on both sides of
// (before, after), or holds a sample strictly inside it.
bool joins_across(const std::vector<ChartRun>& runs, std::int64_t before, std::int64_t after) {
  // Judged by the times of the lowest and highest samples alone. With the first gap case's bounds,
  // T0 + 2340 and T0 + 3600, a sample at T0 + 3000 counts as joined, and so do two neighbouring
  // columns of one run that end by the first time and start from the second.
  for (const ChartRun& run : runs) {
    for (std::size_t i = 0; i < run.size(); ++i) {
      for (const std::int64_t t : {run[i].low.time, run[i].high.time}) {
        if (t > before && t < after) {
          return true;
        }
      }
      if (i > 0 && latest(run[i - 1]) <= before && earliest(run[i]) >= after) {
        return true;
      }
    }
  }
  return false;
}

struct GapCase {
  std::string name;
  // Changes the tree around position 50; returns the times on both sides of the gap.
  std::function<std::pair<std::int64_t, std::int64_t>(DatosTree&)> make;
  // False when only the temperature is unusable and the sample still carries a humidity and a
  // time.
  bool breaks_humidity;
};

void PrintTo(const GapCase& c, std::ostream* out) { *out << c.name; }

class GapTest : public ::testing::TestWithParam<GapCase> {};

TEST_P(GapTest, TheLineBreaksThereAndNowhereElse) {
  DatosTree tree;
  const auto [before, after] = GetParam().make(tree);
  // About 100 samples a minute apart over 400 columns give columns under 20 s wide, so each sample
  // has a column of its own and no gap can hide inside one.
  const ReducedSeries series = reduce(tree);
  // Exactly two runs means one break, which is the "nowhere else" half of the test; joins_across
  // then checks that the break is at the right place.
  ASSERT_EQ(series.temperature.size(), 2U);
  EXPECT_FALSE(joins_across(series.temperature, before, after));
  EXPECT_EQ(series.humidity.size(), GetParam().breaks_humidity ? 2U : 1U);
  if (GetParam().breaks_humidity) {
    EXPECT_FALSE(joins_across(series.humidity, before, after));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, GapTest,
    ::testing::Values(
        GapCase{"missing_positions",
                [](DatosTree& t) {
                  // Positions 40 to 59 are absent, so the gap runs from sample 39 at T0 + 2340 to
                  // sample 60 at T0 + 3600.
                  fill(t, 0, 40);
                  fill(t, 60, 100);
                  return std::pair{T0 + 39 * kInterval, T0 + 60 * kInterval};
                },
                true},
        GapCase{"time_jump_beyond_twice_the_interval",
                [](DatosTree& t) {
                  fill(t, 0, 100, [](std::int64_t p, DatoT& d) {
                    if (p >= 50) {
                      // Positions stay consecutive and only time jumps: sample 49 is at T0 + 2940
                      // and sample 50 at T0 + 3121, 181 s later, where twice the interval is 120
                      // s.
                      d.timestamp += 2 * kInterval + 1;
                    }
                  });
                  return std::pair{T0 + 49 * kInterval, T0 + 50 * kInterval + 2 * kInterval + 1};
                },
                true},
        GapCase{"new_period_mark",
                [](DatosTree& t) {
                  fill(t, 0, 100, [](std::int64_t p, DatoT& d) {
                    // Only sample 50 changes. Its neighbours are 120 s apart, which alone would
                    // not break the line (a sample late by one interval stays joined), so the
                    // break has to come from the mark.
                    if (p == 50) {
                      d.timestamp = -2;
                      d.timestamp_real = false;
                      d.timestamp_marca_nuevo_periodo = true;
                    }
                  });
                  return std::pair{T0 + 49 * kInterval, T0 + 51 * kInterval};
                },
                true},
        GapCase{"sample_without_a_time",
                [](DatosTree& t) {
                  fill(t, 0, 100, [](std::int64_t p, DatoT& d) {
                    if (p == 50) {
                      d.timestamp = -1;
                      d.timestamp_real = false;
                    }
                  });
                  return std::pair{T0 + 49 * kInterval, T0 + 51 * kInterval};
                },
                true},
        GapCase{"erased_flash_temperature_keeps_the_humidity",
                [](DatosTree& t) {
                  fill(t, 0, 100, [](std::int64_t p, DatoT& d) {
                    // The sample keeps its time and its 50 % humidity, so the humidity must stay
                    // one run while the temperature splits.
                    if (p == 50) {
                      d.temperatura = 65535;
                    }
                  });
                  return std::pair{T0 + 49 * kInterval, T0 + 51 * kInterval};
                },
                false},
        GapCase{"sensor_diagnostic_code_keeps_the_humidity",
                [](DatosTree& t) {
                  fill(t, 0, 100, [](std::int64_t p, DatoT& d) {
                    if (p >= 50 && p < 60) {
                      d.temperatura = 32757;
                    }
                  });
                  return std::pair{T0 + 49 * kInterval, T0 + 60 * kInterval};
                },
                false}),
    [](const auto& info) { return info.param.name; });

TEST(SeriesReducer, ALateSampleWithinTwiceTheIntervalStaysJoined) {
  DatosTree tree;
  fill(tree, 0, 100, [](std::int64_t p, DatoT& d) {
    if (p >= 50) {
      d.timestamp += kInterval;  // one sample late: 2 × the interval, not beyond
    }
  });
  const ReducedSeries series = reduce(tree);
  EXPECT_EQ(series.temperature.size(), 1U);
}

TEST(SeriesReducer, KeepsASingleSampleSpikeWithOneEntryPerColumn) {
  DatosTree tree;
  constexpr int kColumns = 100;
  // With 100 columns over 20,000 minutes, each column holds 200 samples or more. One sample 15 °C
  // above the rest lifts its column's mean by less than 0.1 °C, so only the stored extremes can
  // show the spike.
  fill(tree, 0, 20000, [](std::int64_t p, DatoT& d) {
    if (p == 12345) {
      d = muestra(35 * 128, d.timestamp, true, 9000);
    } else if (p == 777) {
      d = muestra(-5 * 128, d.timestamp, true, 1000);
    }
  });
  const ReducedSeries series = reduce(tree, kColumns);
  ASSERT_EQ(series.temperature.size(), 1U);
  const ChartRun& run = series.temperature.front();
  // With a single run there is one entry per column, so the size follows the columns asked for and
  // not the 20,000 samples.
  EXPECT_LE(run.size(), static_cast<std::size_t>(kColumns + 1));
  const auto high = std::max_element(run.begin(), run.end(), [](const ChartColumn& a, const ChartColumn& b) {
    return a.high.value < b.high.value;
  });
  const auto low = std::min_element(run.begin(), run.end(), [](const ChartColumn& a, const ChartColumn& b) {
    return a.low.value < b.low.value;
  });
  EXPECT_DOUBLE_EQ(high->high.value, 35.0);
  EXPECT_EQ(high->high.position, 12345);
  EXPECT_DOUBLE_EQ(low->low.value, -5.0);
  EXPECT_EQ(low->low.position, 777);
  // The spike stands out of its column's band, not out of its mean line.
  EXPECT_LT(high->mean, 21.0);
  // Strictly increasing times rule out two entries at the same time as well as columns out of
  // order.
  for (std::size_t i = 1; i < run.size(); ++i) {
    EXPECT_LT(run[i - 1].time, run[i].time);
  }
  const auto& humidity = series.humidity.front();
  EXPECT_TRUE(
      std::any_of(humidity.begin(), humidity.end(), [](const ChartColumn& c) { return c.high.value == 90.0; }));
}

// Every column's lowest, highest and mean are those of the samples whose
// times fall in it, however the record's holes cut the tree's runs of
// positions (at, across and just past the edges of its chunks).
TEST(SeriesReducer, EachColumnHoldsItsSamplesExtremesAndMeanAcrossHolesAndChunkEdges) {
  DatosTree tree;
  // 255 to 257 lie around 256, 1024 is 4 × 256 and 1279 is 5 × 256 - 1. Only the hole at 1500 to
  // 1559 is wider than a column: it leaves 3660 s between samples, against columns of roughly 1500
  // to 1800 s.
  const auto held = [](std::int64_t p) {
    return !((p >= 255 && p <= 257) || (p >= 700 && p < 706) || p == 1024 || p == 1279 || p == 2000 ||
             (p >= 1500 && p < 1560));
  };
  std::uint32_t seed = 12345;
  for (std::int64_t p = 0; p < 3000; ++p) {
    // A fixed seed and wrapping unsigned arithmetic give the same samples on every run. The seed
    // also advances at skipped positions, so changing a hole leaves the other samples as they
    // were.
    seed = seed * 1103515245U + 12345U;
    if (held(p)) {
      // Raw values run from 2000 to 3799, about 15.6 to 29.7 °C, inside both thresholds.
      const auto raw = 2000 + static_cast<std::int32_t>((seed >> 16) % 1800);
      tree.agregar_dato(muestra(raw, T0 + p * kInterval, true, 3000 + static_cast<std::int32_t>((seed >> 8) % 4000)),
                        p);
    }
  }
  SeriesReducer reducer;
  reducer.update(tree, whole(tree, 120), kThresholds, true);
  const ReducedSeries series = reducer.series();
  // Columns are numbered from time zero and not from the view's left edge. The width is read from
  // the reducer, so `key` is meaningful only after update().
  const auto key = [&reducer](std::int64_t time) {
    return static_cast<std::int64_t>(std::floor(static_cast<double>(time) / reducer.column_width()));
  };
  struct Extremes {
    double low = 1e9;
    double high = -1e9;
    double sum = 0.0;
    std::int64_t count = 0;
  };
  // Runs break at the wide hole only, so no column holds two entries.
  const auto extremes_of_columns = [&key](const std::vector<ChartRun>& runs) {
    std::map<std::int64_t, Extremes> out;
    for (const ChartRun& run : runs) {
      for (const ChartColumn& column : run) {
        EXPECT_EQ(key(column.low.time), key(column.high.time));
        EXPECT_EQ(key(column.time), key(column.low.time));
        Extremes& e = out[key(column.low.time)];
        // Low, high and sum are overwritten while the count adds up. That is right for one entry
        // per column, and a second entry would make the mean or the count disagree with the
        // reference.
        e.low = column.low.value;
        e.high = column.high.value;
        e.sum = column.mean * static_cast<double>(column.count);
        e.count += column.count;
      }
    }
    return out;
  };
  std::map<std::int64_t, Extremes> temperature;
  std::map<std::int64_t, Extremes> humidity;
  // The reference is built straight from the samples, one by one, without the reducer's columns or
  // runs.
  tree.tree().for_each([&](std::int64_t p, const DatoT& d) {
    if (p != 0) {  // the start-up record
      const std::int64_t column = key(d.get_timestamp_efectivo());
      Extremes& t = temperature[column];
      t.low = std::min(t.low, temperature_to_precise_float(d.temperatura));
      t.high = std::max(t.high, temperature_to_precise_float(d.temperatura));
      t.sum += d.temperatura / 128.0;
      ++t.count;
      Extremes& h = humidity[column];
      h.low = std::min(h.low, humedad_to_float(d.humedad));
      h.high = std::max(h.high, humedad_to_float(d.humedad));
      h.sum += d.humedad / 100.0;
      ++h.count;
    }
    return true;
  });
  const auto same = [](const std::map<std::int64_t, Extremes>& a, const std::map<std::int64_t, Extremes>& b) {
    // The four-iterator form also fails when one map has more columns than the other. Extremes
    // must match exactly because they are single samples, while the mean goes through a product
    // and a division and gets a tolerance of 0.01.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
      const double mean = x.second.sum / static_cast<double>(x.second.count);
      const double expected = y.second.sum / static_cast<double>(y.second.count);
      return x.first == y.first && x.second.low == y.second.low && x.second.high == y.second.high &&
             x.second.count == y.second.count && std::abs(mean - expected) <= 0.01;
    });
  };
  EXPECT_TRUE(same(extremes_of_columns(series.temperature), temperature));
  EXPECT_TRUE(same(extremes_of_columns(series.humidity), humidity));
  // A hole wider than a column breaks the line; the narrower ones lie under a stroke.
  EXPECT_FALSE(joins_across(series.temperature, T0 + 1499 * kInterval, T0 + 1560 * kInterval));
  EXPECT_EQ(series.temperature.size(), 2U);
}

TEST(SeriesReducer, DiagnosticCodesAreMarksNotTemperatures) {
  DatosTree tree;
  fill(tree, 0, 100, [](std::int64_t p, DatoT& d) {
    if (p == 70) {
      d.temperatura = 32757;
    }
  });
  const ReducedSeries series = reduce(tree, 1000);
  EXPECT_EQ(series.diagnostics, (std::vector<std::int64_t>{T0 + 70 * kInterval}));
  for (const ChartRun& run : series.temperature) {
    for (const ChartColumn& column : run) {
      EXPECT_NE(column.low.position, 70);
      EXPECT_NE(column.high.position, 70);
      // Read as a temperature, 32757 would be about 255.9 °C, so a code that leaked into a column
      // would push its highest value past 100.
      EXPECT_LT(column.high.value, 100.0);
      EXPECT_LT(column.mean, 100.0);
    }
  }
}

TEST(SeriesReducer, HumidityOnlyForATemperatureAndHumidityDevice) {
  DatosTree tree;
  fill(tree, 0, 50);
  EXPECT_FALSE(reduce(tree, 400, true).humidity.empty());
  // The samples still hold 50 % humidity here; the flag alone decides whether a humidity series
  // exists.
  EXPECT_TRUE(reduce(tree, 400, false).humidity.empty());
  EXPECT_FALSE(reduce(tree, 400, false).temperature.empty());
}

TEST(SeriesReducer, TheStartUpRecordIsNotDrawn) {
  DatosTree tree;
  fill(tree, 0, 10, [](std::int64_t p, DatoT& d) {
    if (p == 0) {
      // 50 °C would stand out if the record were drawn. The first column must instead start at
      // position 1 with a mean of exactly 20.
      d.temperatura = 50 * 128;
    }
  });
  const ReducedSeries series = reduce(tree, 1000);
  ASSERT_EQ(series.temperature.size(), 1U);
  EXPECT_EQ(series.temperature.front().front().low.position, 1);
  EXPECT_EQ(series.temperature.front().front().mean, 20.0);
}

TEST(SeriesReducer, ExcursionsAreTheAlarmEnginesRuns) {
  DatosTree tree;
  fill(tree, 0, 100, [](std::int64_t p, DatoT& d) {
    if (p >= 20 && p < 25) {
      // 3841 is one raw unit over the high threshold and -1 one unit under the low one, the
      // smallest steps that count as beyond. The flag in the expected spans is true for high and
      // false for low.
      d.temperatura = 3841;  // just above 30 °C
    } else if (p == 30) {
      d.temperatura = 3840;  // at the threshold: no excursion
    } else if (p >= 60 && p < 62) {
      d.temperatura = -1;
    }
  });
  // From the first sample beyond to the first one back inside.
  const ReducedSeries series = reduce(tree, 1000);
  EXPECT_EQ(series.excursions, (std::vector<ExcursionSpan>{{T0 + 20 * kInterval, T0 + 25 * kInterval, true},
                                                           {T0 + 60 * kInterval, T0 + 62 * kInterval, false}}));
  // Other thresholds: the same tree shades other runs.
  const ReducedSeries lower = reduce(tree, 1000, true, {2560, -1000, 0});
  EXPECT_EQ(lower.excursions, (std::vector<ExcursionSpan>{{T0 + 20 * kInterval, T0 + 25 * kInterval, true},
                                                          {T0 + 30 * kInterval, T0 + 31 * kInterval, true}}));
}

TEST(SeriesReducer, AnExcursionEndsByTheHysteresisAndGoesOnAcrossAGap) {
  DatosTree tree;
  // 31 °C, then 29.8 °C (within the 0.5 °C hysteresis), a hole, 29.4 °C.
  fill(tree, 0, 40, [](std::int64_t p, DatoT& d) { d.temperatura = p < 10 ? kRaw20 : p < 20 ? 3968 : 3814; });
  fill(tree, 80, 100, [](std::int64_t p, DatoT& d) { d.temperatura = p < 90 ? 3814 : 3763; });
  const ReducedSeries series = reduce(tree, 1000, true, {3840, 0, 64});
  EXPECT_EQ(series.excursions, (std::vector<ExcursionSpan>{{T0 + 10 * kInterval, T0 + 90 * kInterval, true}}));
  // Still open at the newest sample: shaded up to it.
  DatosTree open;
  // No sample comes back inside, so the span ends at the time of the last one, position 29.
  fill(open, 0, 30, [](std::int64_t p, DatoT& d) { d.temperatura = p < 10 ? kRaw20 : 3968; });
  EXPECT_EQ(reduce(open, 1000).excursions,
            (std::vector<ExcursionSpan>{{T0 + 10 * kInterval, T0 + 29 * kInterval, true}}));
}

// The reduction a reducer that starts afresh gives for the same view.
ReducedSeries fresh(DatosTree& tree, const ChartView& view) {
  SeriesReducer reducer;
  reducer.update(tree, view, kThresholds, true);
  return reducer.series();
}

TEST(SeriesReducer, FollowsNewSamplesWithoutRebuilding) {
  DatosTree tree;
  fill(tree, 0, 3000);
  SeriesReducer reducer;
  // The extent is read again on each call, so the view's right end moves with the newest sample.
  // Dereferencing it needs a tree that is not empty.
  const auto view_now = [&tree](ChartRange range) {
    return chart_range_view(range, *SeriesReducer::extent(tree), 800);
  };
  for (const ChartRange range : {ChartRange::dia, ChartRange::todo}) {
    SCOPED_TRACE(std::string(chart_range_label(range)));
    reducer.update(tree, view_now(range), kThresholds, true);
    // Taken after the first update for this range, so whatever the switch of range costs is not
    // counted against following.
    const std::int64_t rebuilds = reducer.rebuilds();
    for (std::int64_t step = 0; step < 5; ++step) {
      // The size serves as the next free position only because this tree has no holes: 3000
      // samples occupy 0 to 2999.
      const auto size = static_cast<std::int64_t>(tree.size());
      // Five consecutive positions include exactly one multiple of 5, so each batch brings one
      // warmer sample, from 20.5 °C in the first step to 22.5 °C in the last. A stale column at
      // the right edge would then differ from the fresh reduction.
      fill(tree, size, size + 5, [step](std::int64_t p, DatoT& d) {
        if (p % 5 == 0) {
          d.temperatura = kRaw20 + 64 * static_cast<std::int32_t>(step + 1);
        }
      });
      reducer.update(tree, view_now(range), kThresholds, true);
      // Compared after each batch, since an error in one step could be covered up by the next.
      EXPECT_EQ(reducer.series(), fresh(tree, view_now(range)));
    }
    EXPECT_EQ(reducer.rebuilds(), rebuilds);
  }
}

TEST(SeriesReducer, RebuildsWhenSamplesFillAHoleOrTheViewMovesLeft) {
  DatosTree tree;
  fill(tree, 0, 1000);
  fill(tree, 1100, 2000);
  SeriesReducer reducer;
  const ChartView view = whole(tree, 500);
  reducer.update(tree, view, kThresholds, true);
  ASSERT_EQ(reducer.series().temperature.size(), 2U);

  // The view stays the same and the new samples are older than the newest one, so they cannot
  // simply be added at the right end. The two runs must become one.
  fill(tree, 1000, 1100);
  reducer.update(tree, view, kThresholds, true);
  EXPECT_EQ(reducer.rebuilds(), 2);
  EXPECT_EQ(reducer.series().temperature.size(), 1U);
  EXPECT_EQ(reducer.series(), fresh(tree, view));

  ChartView later = view;
  // Half a span to the right keeps the second half of the record in view and leaves the rest of
  // the plot without samples.
  later.from += view.span() / 2;
  later.to += view.span() / 2;
  reducer.update(tree, later, kThresholds, true);
  EXPECT_EQ(reducer.series(), fresh(tree, later));
  reducer.update(tree, view, kThresholds, true);
  // One rebuild more than before, over both moves together: going right and coming back may cost
  // only one between them.
  EXPECT_EQ(reducer.rebuilds(), 3);
  EXPECT_EQ(reducer.series(), fresh(tree, view));
}

TEST(SeriesReducer, FindsTheNearestSampleInTime) {
  DatosTree tree;
  fill(tree, 0, 10000);
  SeriesReducer reducer;
  reducer.update(tree, whole(tree, 100), kThresholds, true);
  // The target is 20 s from sample 4321 and 40 s from 4322; on the next line it is the other way
  // round. Columns here hold about a hundred samples each, so the answer must be finer than a
  // column.
  EXPECT_EQ(reducer.nearest_position(tree, T0 + 4321 * kInterval + 20, 3600), 4321);
  EXPECT_EQ(reducer.nearest_position(tree, T0 + 4321 * kInterval + 40, 3600), 4322);
  // The last argument is the furthest distance accepted, in seconds: the record starts 600 s away
  // and the limit is 60.
  EXPECT_EQ(reducer.nearest_position(tree, T0 - 10 * kInterval, 60), std::nullopt);
  // The start-up record is never the answer.
  EXPECT_EQ(reducer.nearest_position(tree, T0, 3600), 1);
}

TEST(SeriesReducer, AnEmptyTreeGivesNothing) {
  DatosTree tree;
  EXPECT_EQ(SeriesReducer::extent(tree), std::nullopt);
  EXPECT_EQ(reduce(tree), ReducedSeries{});
}

TEST(SeriesReducer, ColumnsAreNeverNarrowerThanThePixelsAllow) {
  for (const std::int64_t span : {0L, 59L, 3600L, 86400L, 86400L * 365 * 3}) {
    for (const int columns : {1, 2, 900, 1920}) {
      const double width = SeriesReducer::column_seconds(span, columns);
      // One less than the columns, and at least 1, so a single column does not divide by zero. For
      // 3600 s over 900 columns that is 899 pixels of about 4.004 s, and the width may reach about
      // 4.76 s.
      const double pixels = std::max(1, columns - 1);
      EXPECT_GE(width * pixels, static_cast<double>(span) - 1e-6) << span << " " << columns;
      if (static_cast<double>(span) / pixels > 1.0) {
        // A quarter octave at most: columns stay near one pixel wide.
        EXPECT_LT(width * pixels, 1.19 * static_cast<double>(span)) << span << " " << columns;
      } else {
        // Columns are at least one second wide: 59 s over 900 columns would otherwise give a small
        // fraction of a second.
        EXPECT_EQ(width, 1.0);
      }
    }
  }
}

TEST(ChartRanges, NewestSampleAtTheRight) {
  const ChartExtent extent{T0, T0 + 90 * kDay};
  struct Case {
    ChartRange range;
    std::string_view label;
    std::int64_t span;
  };
  for (const Case& c : {Case{ChartRange::dia, "24 h", kDay}, Case{ChartRange::semana, "7 días", 7 * kDay},
                        Case{ChartRange::mes, "30 días", 30 * kDay}, Case{ChartRange::todo, "Todo", 90 * kDay}}) {
    EXPECT_EQ(chart_range_label(c.range), c.label);
    const ChartView view = chart_range_view(c.range, extent, 900);
    EXPECT_EQ(view.to, extent.last) << c.label;
    EXPECT_EQ(view.span(), c.span) << c.label;
  }
  // One sample still gets a stretch of time.
  EXPECT_EQ(chart_range_view(ChartRange::todo, {T0, T0}, 900).span(), 3600);
}

TEST(UsualInterval, TheMedianOfNeighbouringDifferences) {
  DatosTree tree;
  EXPECT_EQ(usual_interval(tree), std::nullopt);
  // A sample 7 s late makes one difference of 67 s and the next 53 s. Those are about a fifth of
  // all differences, so the middle one is still 60.
  fill(tree, 0, 300, [](std::int64_t p, DatoT& d) {
    if (p % 10 == 0) {
      d.timestamp += 7;  // jitter on a tenth of them
    }
  });
  EXPECT_EQ(usual_interval(tree), kInterval);

  DatosTree sparse;  // every other position: no neighbours at all
  // The samples are 120 s apart, but that must not be reported as the interval, because positions
  // are missing between them.
  for (std::int64_t p = 0; p < 100; p += 2) {
    sparse.agregar_dato(muestra(kRaw20, T0 + p * kInterval, true), p);
  }
  EXPECT_EQ(usual_interval(sparse), std::nullopt);

  DatosTree big;
  fill(big, 0, 300000);
  EXPECT_EQ(usual_interval(big), kInterval);
}

}  // namespace
}  // namespace tarnel

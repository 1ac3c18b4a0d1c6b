#pragma once
// Reduces one device's sample tree to what a chart of a view draws, without
// copying the samples: one walk of the tree in position order keeps, per
// column of the view, the mean, lowest and highest temperature and humidity, where
// the line must break, whether a sensor diagnostic code fell there, and the
// excursion spans. Breaks: a missing position, a sample that cannot be placed
// (a new-period mark, no usable time) or has no value for the series, and two
// samples further apart in time than twice the logger's usual interval. A gap
// narrower than one column lies under that column's stroke.
//
// Columns are fixed to the clock (a column width from a short list of steps,
// columns at its multiples), so that a view that only slides or grows to the
// right keeps its columns: an update then walks only the positions above the
// highest one seen. Anything else rebuilds: samples below it, another column
// width, a view reaching further left, other thresholds, another tree.
//
// Not thread-safe: the caller holds the store's lock around every call that
// takes the tree.

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "alarms/DetectorExcursiones.h"
#include "model/DatosTree.h"
#include "chart/ChartView.h"
#include "chart/ReducedSeries.h"

namespace tarnel {

class SeriesReducer {
 public:
  // The device's thresholds and the hysteresis that ends an excursion.
  using Thresholds = UmbralesExcursion;

  // Times of the lowest and highest drawable positions; nothing for a record without one.
  static std::optional<ChartExtent> extent(const DatosTree& tree);
  // Seconds per column: the smallest step of the list that fits the span into the columns.
  static double column_seconds(std::int64_t span, int columns);

  void update(DatosTree& tree, const ChartView& view, Thresholds thresholds, bool with_humidity);
  // The reduction of the last update's view.
  ReducedSeries series() const;
  // The drawable sample nearest in time to `time`, looked for within `radius` seconds.
  std::optional<std::int64_t> nearest_position(const DatosTree& tree, std::int64_t time, double radius) const;

  // Full walks of a tree so far (the incremental path walks only new positions).
  std::int64_t rebuilds() const { return rebuilds_; }
  std::optional<std::int64_t> interval() const { return interval_; }
  double column_width() const { return width_; }

 private:
  struct Extreme {
    std::int64_t raw = 0;
    std::int64_t time = 0;
    std::int64_t position = 0;
  };
  struct Aggregate {
    Extreme low;
    Extreme high;
    // Sums for the mean: raw values and times.
    std::int64_t sum = 0;
    std::int64_t time_sum = 0;
    std::int64_t count = 0;
    bool any = false;
    bool break_before = false;
    bool break_after = false;
  };
  struct Column {
    Aggregate temperature;
    Aggregate humidity;
    bool diagnostic = false;
    std::int64_t diagnostic_time = 0;
    std::int64_t first_position = 0;
    std::int64_t last_position = 0;
    bool any = false;
  };
  // The line of one series across samples: where its last drawn sample lay,
  // and whether a break is pending before its next one.
  struct Line {
    std::optional<std::int64_t> time;
    std::int64_t column = 0;
    bool cut = false;
  };

  // The column of the last sample, with its time bounds: samples come mostly
  // in time order, so most find their column with two comparisons.
  struct Slot {
    std::int64_t from = 0;  // the column's times: [from, to)
    std::int64_t to = 0;    // empty: no time matches
    std::int64_t key = 0;
    Column* column = nullptr;
  };

  void rebuild(DatosTree& tree);
  // The common samples: next positions, same column as the last one, nothing
  // to break, shade or mark. Takes as many of `run` (held from position
  // `first` on) as it can and says how many; the next is add()'s.
  std::size_t add_quickly(std::int64_t first, std::span<const DatoT> run);
  void add(std::int64_t position, const DatoT& dato);
  void add_slowly(std::int64_t position, const DatoT& dato);
  void walk(const DatosTree& tree, std::optional<std::int64_t> after);
  void cut_all();
  const Slot& slot_for(std::int64_t time);
  void extend_line(Line& line, Aggregate Column::*member, Column* column, std::int64_t key, std::int64_t time,
                   std::int64_t raw, std::int64_t position);
  void track_excursion(std::int64_t time, std::int64_t raw);
  void keep_excursion(const ExcursionSpan& span);
  void drop_columns_before(std::int64_t key);
  std::int64_t key_of(std::int64_t time) const;

  const DatosTree* tree_ = nullptr;
  ChartView view_;
  double width_ = 1.0;
  std::int64_t first_key_ = 0;
  std::int64_t last_key_ = 0;
  // Earliest time of a sample walked past for lying right of the view.
  std::optional<std::int64_t> dropped_right_;
  Thresholds thresholds_;
  bool with_humidity_ = false;
  std::optional<std::int64_t> reserved_;
  std::int64_t reserved_or_none_ = std::numeric_limits<std::int64_t>::min();
  // The state after the last sample lets add_quickly take the next one.
  bool quick_ = false;
  std::optional<std::int64_t> interval_;
  std::size_t interval_tree_size_ = 0;

  // What the walk has seen: the highest position and how many positions.
  std::optional<std::int64_t> last_position_;
  std::size_t seen_ = 0;

  std::map<std::int64_t, Column> columns_;
  Slot slot_;
  Line temperature_line_;
  Line humidity_line_;
  // The alarm engine's runs: the same detector, fed every placed sample.
  DetectorExcursiones detector_{UmbralesExcursion{}};
  std::int64_t last_time_ = 0;
  std::vector<ExcursionSpan> excursions_;
  std::int64_t rebuilds_ = 0;
};

}  // namespace tarnel

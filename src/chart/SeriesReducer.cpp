/*
 * Keeps a per-column summary of a sample tree and turns it into lines, marks and spans to draw. An
 * update compares the new view and settings with the last ones, then either rebuilds or walks just
 * the positions above the highest one seen. The walk alternates between a tight loop for plain
 * samples that stay in the current column and a slow path that handles breaks, marks, excursions
 * and column changes; both leave the same state behind. The read-out and the nearest-sample search
 * rest on that state, so they need an update first, and the search needs the same tree.
 */
#include "chart/SeriesReducer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "foundations/constants.h"
#include "foundations/readings.h"
#include "chart/usual_interval.h"

namespace tarnel {

namespace {

// Column widths are 2^(k/4) seconds: a quarter octave apart, so that a span
// that keeps growing changes its width rarely, and a column never gets
// narrower than about 0.84 of a pixel's share.
constexpr double kStepsPerOctave = 4.0;
// Most positions the nearest-sample search walks.
constexpr std::int64_t kNearestWalk = 200000;

// Time running backwards is a gap even when no interval is known. With an interval of 60, samples
// 120 seconds apart stay joined and 121 seconds apart do not.
bool gap_between(std::int64_t before, std::int64_t after, const std::optional<std::int64_t>& interval) {
  return after < before || (interval && after - before > 2 * *interval);
}

}  // namespace

// Walks in from each end and stops at the first drawable sample, as the callbacks return false
// once they have found one. The ends are chosen by position, not by time, so last can be earlier
// than first if the clock was set back.
std::optional<ChartExtent> SeriesReducer::extent(const DatosTree& tree) {
  std::optional<std::int64_t> first;
  std::optional<std::int64_t> last;
  tree.tree().for_each([&](std::int64_t, const DatoT& dato) {
    if (chart_drawable(dato)) {
      first = dato.get_timestamp_efectivo();
    }
    return !first;
  });
  tree.tree().for_each_reverse([&](std::int64_t, const DatoT& dato) {
    if (chart_drawable(dato)) {
      last = dato.get_timestamp_efectivo();
    }
    return !last;
  });
  if (!first || !last) {
    return std::nullopt;
  }
  return ChartExtent{*first, *last};
}

double SeriesReducer::column_seconds(std::int64_t span, int columns) {
  // One column fewer than the pixels: the view's ends rarely fall on a column's edge.
  const double wanted = static_cast<double>(std::max<std::int64_t>(span, 1)) / std::max(1, columns - 1);
  // Times are whole seconds, so a column narrower than one second would gain nothing.
  if (wanted <= 1.0) {
    return 1.0;
  }
  // Rounds up to the next quarter octave. A day over 801 columns wants 108 seconds: log2 is about
  // 6.75, times 4 about 27.02, rounded up 28, which gives 2^7 = 128 seconds. The small subtraction
  // keeps a width that is already a step from moving to the next one through rounding error.
  const double step = std::ceil(std::log2(wanted) * kStepsPerOctave - 1e-9);
  return std::exp2(step / kStepsPerOctave);
}

std::int64_t SeriesReducer::key_of(std::int64_t time) const {
  // Floor, not a plain cast: a cast rounds towards zero and would make column 0 twice as wide,
  // taking in times before 1970. With a width of 128, time 127 has key 0 and time -1 has key -1.
  return static_cast<std::int64_t>(std::floor(static_cast<double>(time) / width_));
}

// Relies on what add() checked when it set quick_: the last sample's column is in view and holds a
// value of each series shown, no break is pending and no excursion is open. Samples that stay in
// that column can therefore change only its sums and extremes. A return of 0 leaves all state
// untouched.
std::size_t SeriesReducer::add_quickly(std::int64_t first, std::span<const DatoT> run) {
  if (!quick_ || first != *last_position_ + 1) {
    return 0;
  }
  std::size_t most = run.size();
  // Stops short of the reserved position, which must not be counted: with first 10 and the
  // reserved one at 14, at most four samples are taken.
  if (reserved_ && *reserved_ >= first && *reserved_ - first < static_cast<std::int64_t>(most)) {
    most = static_cast<std::size_t>(*reserved_ - first);
  }
  // Everything the loop reads or writes is local, so that it stays in registers;
  // the column and the lines take the result once, at the end.
  // With no run open the detector starts one only strictly beyond a
  // threshold: any other temperature leaves it as it is. Within 16 bits and
  // below the diagnostic codes: a temperature a logger can give.
  const std::int64_t lowest = std::max<std::int64_t>(thresholds_.baja, std::numeric_limits<std::int16_t>::min());
  const std::int64_t highest = std::min<std::int64_t>(thresholds_.alta, TEMPERATURA_ERROR_SENSOR_MIN - 1);
  const std::int64_t from = slot_.from;
  // An empty range would turn the widths below into huge unsigned numbers that let nearly every
  // value through.
  if (highest < lowest || slot_.to <= from) {
    return 0;
  }
  // One unsigned comparison per range: below its start wraps to above its width.
  const auto outside = [](std::int64_t value, std::int64_t start, std::uint64_t width) {
    return static_cast<std::uint64_t>(value - start) > width;
  };
  const auto raw_width = static_cast<std::uint64_t>(highest - lowest);
  // The slot's end is excluded but the comparison includes its limit, hence the minus one. For a
  // slot from 128 to 256 the width is 127: time 255 passes, 256 does not, and 127 wraps to a huge
  // number.
  const auto time_width = static_cast<std::uint64_t>(slot_.to - 1 - from);
  const bool with_humidity = with_humidity_;
  // The extremes this run beats the column's with, by index into the run: the
  // loop keeps two values and two indices per series, the times come after.
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  struct Found {
    std::int64_t low;
    std::int64_t high;
    std::size_t low_at = kNone;
    std::size_t high_at = kNone;
    std::int64_t sum = 0;
    void note(std::int64_t value, std::size_t at) {
      sum += value;
      // Strict comparisons keep the earliest of equal samples. The else is enough because low
      // never exceeds high, so a value below the one cannot be above the other.
      if (value < low) {
        low = value;
        low_at = at;
      } else if (value > high) {
        high = value;
        high_at = at;
      }
    }
  };
  Column& column = *slot_.column;
  Found temperature{column.temperature.low.raw, column.temperature.high.raw};
  Found humidity{column.humidity.low.raw, column.humidity.high.raw};
  std::int64_t time_sum = 0;
  std::size_t taken = 0;
  for (; taken < most; ++taken) {
    const DatoT& dato = run[taken];
    // Each test that fails ends the loop before the sample is added to a sum, so add() can take it
    // from the start without counting it twice.
    if (dato.es_marca()) {
      break;
    }
    const std::int64_t time = dato.get_timestamp_efectivo();
    const std::int64_t raw = dato.temperatura;
    if (outside(time, from, time_width) || outside(raw, lowest, raw_width)) {
      break;
    }
    if (with_humidity && (!dato.tiene_humedad_flag || dato.humedad == HUMEDAD_SIN_DATO)) {
      break;
    }
    time_sum += time;
    temperature.note(raw, taken);
    if (with_humidity) {
      humidity.note(dato.humedad, taken);
    }
  }
  if (taken == 0) {
    return 0;
  }
  // Adds the run's sums to the column's. An extreme is replaced only if the run beat it; its index
  // then gives back the time and the flash position.
  const auto keep = [first, run, taken, time_sum](Aggregate& aggregate, const Found& found) {
    const auto extreme = [first, run](std::int64_t raw, std::size_t at) {
      return Extreme{raw, run[at].get_timestamp_efectivo(), first + static_cast<std::int64_t>(at)};
    };
    aggregate.sum += found.sum;
    aggregate.time_sum += time_sum;
    aggregate.count += static_cast<std::int64_t>(taken);
    if (found.low_at != kNone) {
      aggregate.low = extreme(found.low, found.low_at);
    }
    if (found.high_at != kNone) {
      aggregate.high = extreme(found.high, found.high_at);
    }
  };
  // Leaves what add_slowly would have left after the last sample taken. The lines' column and cut
  // stay as they are, since the column did not change and nothing broke. The detector is not told:
  // these samples would not alter it.
  const auto last_position = first + static_cast<std::int64_t>(taken) - 1;
  const std::int64_t last_time = run[taken - 1].get_timestamp_efectivo();
  *last_position_ = last_position;
  last_time_ = last_time;
  column.last_position = last_position;
  keep(column.temperature, temperature);
  *temperature_line_.time = last_time;
  if (with_humidity) {
    keep(column.humidity, humidity);
    *humidity_line_.time = last_time;
  }
  return taken;
}

// Decides after each slow sample whether the fast loop may go on from here. A line that is cut, or
// whose last value lies in another column, needs extend_line() first, and an open excursion needs
// the detector to see every sample. The humidity line counts only when it is shown.
void SeriesReducer::add(std::int64_t position, const DatoT& dato) {
  add_slowly(position, dato);
  const auto joined = [this](const Line& line) { return !line.cut && line.time && line.column == slot_.key; };
  quick_ = last_position_ && slot_.column != nullptr && joined(temperature_line_) && !detector_.abierta() &&
           (!with_humidity_ || joined(humidity_line_));
}

void SeriesReducer::walk(const DatosTree& tree, std::optional<std::int64_t> after) {
  const auto step = [this](std::int64_t first, std::span<const DatoT> run) {
    // Each turn moves on by at least one sample: when the fast loop takes none, add() takes the
    // one that stopped it.
    for (std::size_t i = 0; i < run.size();) {
      i += add_quickly(first + static_cast<std::int64_t>(i), run.subspan(i));
      if (i < run.size()) {
        add(first + static_cast<std::int64_t>(i), run[i]);
        ++i;
      }
    }
    return true;
  };
  // With no position given the whole tree is walked. Nothing can lie above the largest position,
  // and adding one to it would overflow.
  if (!after) {
    tree.tree().for_each_run(step);
  } else if (*after < std::numeric_limits<std::int64_t>::max()) {
    tree.tree().for_each_run_from(*after + 1, step);
  }
}

// Checks run from cheap to costly, and each later one is skipped once a rebuild is certain. The
// settings are stored before the walk because the slots, the gap test and the excursion filter
// read them.
void SeriesReducer::update(DatosTree& tree, const ChartView& view, Thresholds thresholds, bool with_humidity) {
  const double width = column_seconds(view.span(), view.columns);
  const auto reserved = tree.posicion_primera_muestra_real();
  bool rebuild_needed = rebuilds_ == 0 || &tree != tree_ || width != width_ || thresholds != thresholds_ ||
                        with_humidity != with_humidity_ || reserved != reserved_;
  view_ = view;
  width_ = width;
  thresholds_ = thresholds;
  with_humidity_ = with_humidity;
  reserved_ = reserved;
  const std::int64_t first_key = key_of(view.from);
  const std::int64_t last_key = key_of(view.to);
  if (!rebuild_needed) {
    // Reaching further left, or over samples already passed by on the right.
    rebuild_needed = first_key < first_key_ || (dropped_right_ && key_of(*dropped_right_) <= last_key);
  }
  // Asking only when the tree has doubled keeps the cost low: after a rebuild at 100 samples the
  // interval is worked out again at 200, then at 400. A changed interval moves the gaps, so the
  // stored breaks no longer hold.
  if (!rebuild_needed && tree.size() >= 2 * interval_tree_size_) {
    // A download that has only begun says little about the interval: ask again as it grows.
    const auto interval = usual_interval(tree);
    interval_tree_size_ = tree.size();
    rebuild_needed = interval != interval_;
  }
  std::size_t fresh = 0;
  const auto walk_fresh = [&](const auto& f) {
    if (!last_position_) {
      tree.tree().for_each(f);
    } else if (*last_position_ < std::numeric_limits<std::int64_t>::max()) {
      tree.tree().for_each_from(*last_position_ + 1, f);
    }
  };
  // Counts the samples above the highest position seen. If 500 were seen, 20 are new and the tree
  // holds 523, three were filled in further down and the columns must be made again.
  if (!rebuild_needed) {
    walk_fresh([&fresh](std::int64_t, const DatoT&) {
      ++fresh;
      return true;
    });
    // Positions filled below the highest one seen change what was walked already.
    rebuild_needed = seen_ + fresh != tree.size();
  }
  // Must precede the walk, as slot_for() turns away keys beyond it. The slot is emptied too: a
  // null column remembered from the former view could now lie inside the new one.
  last_key_ = last_key;
  slot_ = {};
  quick_ = false;
  reserved_or_none_ = reserved_.value_or(std::numeric_limits<std::int64_t>::min());
  if (rebuild_needed) {
    first_key_ = first_key;
    rebuild(tree);
    return;
  }
  // The left limit moves right by dropping columns; moving it left takes a rebuild, because
  // samples there were walked past without being kept.
  if (first_key > first_key_) {
    drop_columns_before(first_key);
  }
  walk(tree, last_position_);
  seen_ += fresh;
}

// Expects width_, thresholds_, reserved_, view_ and both key limits to be set already. All that
// the walk adds to is cleared first, and the interval is found before the walk because the gap
// test uses it.
void SeriesReducer::rebuild(DatosTree& tree) {
  ++rebuilds_;
  tree_ = &tree;
  columns_.clear();
  slot_ = {};
  temperature_line_ = {};
  humidity_line_ = {};
  detector_ = DetectorExcursiones(thresholds_);
  last_time_ = 0;
  excursions_.clear();
  dropped_right_.reset();
  interval_ = usual_interval(tree);
  interval_tree_size_ = tree.size();
  last_position_.reset();
  walk(tree, std::nullopt);
  seen_ = tree.size();
}

void SeriesReducer::drop_columns_before(std::int64_t key) {
  columns_.erase(columns_.begin(), columns_.lower_bound(key));
  first_key_ = key;
  // The slot may point into a column just erased. The lines may also name one, but extend_line()
  // looks it up by key and copes when it is absent.
  slot_ = {};
  std::erase_if(excursions_, [this](const ExcursionSpan& span) { return span.to < view_.from; });
}

const SeriesReducer::Slot& SeriesReducer::slot_for(std::int64_t time) {
  if (time >= slot_.from && time < slot_.to) {
    return slot_;
  }
  // Bounds are rounded up to the whole seconds whose floor gives this key. With a width of about
  // 1.19, key 5 runs from 5.95 to 7.14, so the slot is [6, 8) and holds seconds 6 and 7.
  const std::int64_t key = key_of(time);
  slot_.key = key;
  slot_.from = static_cast<std::int64_t>(std::ceil(static_cast<double>(key) * width_));
  slot_.to = static_cast<std::int64_t>(std::ceil(static_cast<double>(key + 1) * width_));
  // A key outside the view gets a null column but valid bounds, so its neighbours are still found
  // quickly. Looking up a key in range creates its column. The pointer stays valid while others
  // are added, as map nodes do not move.
  slot_.column = key < first_key_ || key > last_key_ ? nullptr : &columns_[key];
  return slot_;
}

// Excursions go on across a gap, as the alarm engine sees them.
void SeriesReducer::cut_all() {
  temperature_line_.cut = true;
  humidity_line_.cut = true;
}

// The position is recorded before any early return, so that samples passed by are not walked again
// by the next update. A missing position cuts both lines before the sample is looked at.
void SeriesReducer::add_slowly(std::int64_t position, const DatoT& dato) {
  const bool contiguous = last_position_ && position == *last_position_ + 1;
  last_position_ = position;
  if (!contiguous) {
    cut_all();
  }
  if (reserved_ && position == *reserved_) {
    // The logger's start-up record is no measurement; its neighbours stay joined.
    return;
  }
  if (dato.es_marca() || dato.get_timestamp_efectivo() <= 0) {
    cut_all();
    return;
  }
  const std::int64_t time = dato.get_timestamp_efectivo();
  // Kept for samples outside the view as well: it is the end of an excursion that is still open.
  last_time_ = time;
  const Slot& slot = slot_for(time);
  const std::int64_t key = slot.key;
  Column* column = slot.column;
  if (column != nullptr) {
    if (!column->any) {
      column->first_position = position;
      column->any = true;
    }
    column->last_position = position;
  } else if (key > last_key_ && (!dropped_right_ || time < *dropped_right_)) {
    // The earliest such time tells a later update when its view has grown over samples that left
    // no column. Samples left of the view need no note, since reaching further left rebuilds
    // anyway.
    dropped_right_ = time;
  }

  // A code cuts the line and is not given to the detector, so it neither starts nor ends an
  // excursion. The column keeps the time of its first code only.
  if (temperature_is_sensor_error(dato.temperatura)) {
    temperature_line_.cut = true;
    if (column != nullptr && !column->diagnostic) {
      column->diagnostic = true;
      column->diagnostic_time = time;
    }
  } else if (!dato.tiene_temperatura_exportable()) {
    // What no reading can give (erased flash, a damaged file): not drawn, not marked.
    temperature_line_.cut = true;
  } else {
    // Also called without a column, so that the line knows where it last was when it enters the
    // view.
    extend_line(temperature_line_, &Column::temperature, column, key, time, dato.temperatura, position);
    track_excursion(time, dato.temperatura);
  }

  if (with_humidity_ && dato.tiene_humedad_flag && dato.humedad != HUMEDAD_SIN_DATO) {
    extend_line(humidity_line_, &Column::humidity, column, key, time, dato.humedad, position);
  } else {
    humidity_line_.cut = true;
  }
}

void SeriesReducer::extend_line(Line& line, Aggregate Column::*member, Column* column, std::int64_t key,
                                std::int64_t time, std::int64_t raw, std::int64_t position) {
  // A break is stored only on a change of column; a cut inside one column is simply cleared below.
  // Both neighbours are flagged, so the run still splits when one of the two columns is out of
  // view or has been dropped.
  if (line.time && line.column != key && (line.cut || gap_between(*line.time, time, interval_))) {
    if (const auto before = columns_.find(line.column); before != columns_.end()) {
      (before->second.*member).break_after = true;
    }
    if (column != nullptr) {
      (column->*member).break_before = true;
    }
  }
  line.time = time;
  line.column = key;
  line.cut = false;
  if (column == nullptr) {
    return;
  }
  Aggregate& aggregate = column->*member;
  const Extreme sample{raw, time, position};
  aggregate.sum += raw;
  aggregate.time_sum += time;
  ++aggregate.count;
  // The first sample is both extremes. Later ones must be strictly beyond them, which keeps the
  // earliest of equals, as the fast loop does.
  if (!aggregate.any) {
    aggregate.low = sample;
    aggregate.high = sample;
    aggregate.any = true;
  } else if (raw < aggregate.low.raw) {
    aggregate.low = sample;
  } else if (raw > aggregate.high.raw) {
    aggregate.high = sample;
  }
}

// Samples outside the view are fed too, because an excursion seen at the left edge may have begun
// long before it.
void SeriesReducer::track_excursion(std::int64_t time, std::int64_t raw) {
  if (const auto closed = detector_.anadir({time, raw})) {
    keep_excursion({closed->inicio, closed->fin.value_or(time), closed->tipo == TipoExcursion::alta});
  }
}

void SeriesReducer::keep_excursion(const ExcursionSpan& span) {
  if (span.to < view_.from || span.from > view_.to) {
    return;
  }
  // Runs closer than a column merge: one shade, however often the threshold is crossed.
  if (!excursions_.empty() && excursions_.back().high == span.high &&
      static_cast<double>(span.from - excursions_.back().to) <= width_) {
    excursions_.back().to = std::max(excursions_.back().to, span.to);
    return;
  }
  excursions_.push_back(span);
}

ReducedSeries SeriesReducer::series() const {
  ReducedSeries out;
  // Stored columns can reach beyond the view after it has shrunk on the right, so the read-out
  // sets its own limits.
  const auto begin = columns_.lower_bound(key_of(view_.from));
  const auto end = columns_.upper_bound(key_of(view_.to));
  // `unit` is one raw step in °C or %: a mean is not rounded as a reading's text is.
  const auto emit = [&](std::vector<ChartRun>& runs, Aggregate Column::*member, double (*value)(std::int64_t),
                        double unit) {
    bool started = false;
    bool break_after = false;
    for (auto it = begin; it != end; ++it) {
      const Aggregate& a = it->second.*member;
      // A column without a value of this series does not split the run by itself; only the stored
      // flags do.
      if (!a.any) {
        continue;
      }
      if (!started || a.break_before || break_after) {
        runs.emplace_back();
      }
      started = true;
      break_after = a.break_after;
      const auto count = static_cast<double>(a.count);
      ChartColumn column;
      column.time = static_cast<std::int64_t>(std::llround(static_cast<double>(a.time_sum) / count));
      // A single sample goes through the same conversion as a reading. Otherwise raw 2560 and 2561
      // average 2560.5, which times 1/128 is about 20.004 °C.
      column.mean = a.count == 1 ? value(a.low.raw) : static_cast<double>(a.sum) / count * unit;
      column.low = {a.low.time, value(a.low.raw), a.low.position};
      column.high = {a.high.time, value(a.high.raw), a.high.position};
      column.count = a.count;
      runs.back().push_back(column);
    }
  };
  emit(out.temperature, &Column::temperature, [](std::int64_t raw) { return temperature_to_precise_float(raw); },
       1.0 / 128.0);
  emit(out.humidity, &Column::humidity, [](std::int64_t raw) { return humedad_to_float(raw); }, 0.01);
  for (auto it = begin; it != end; ++it) {
    if (it->second.diagnostic) {
      out.diagnostics.push_back(it->second.diagnostic_time);
    }
  }
  const auto visible = [this](const ExcursionSpan& span) { return span.to >= view_.from && span.from <= view_.to; };
  std::copy_if(excursions_.begin(), excursions_.end(), std::back_inserter(out.excursions), visible);
  if (const auto& open = detector_.abierta()) {
    // Still open: shaded up to the newest sample placed.
    const ExcursionSpan span{open->inicio, std::max(open->inicio, last_time_), open->tipo == TipoExcursion::alta};
    if (visible(span)) {
      out.excursions.push_back(span);
    }
  }
  return out;
}

// Uses the columns as an index: only those within the radius are looked at, and each one's first
// and last position bound a walk of the tree. Those positions belong to the tree of the last
// update, so another tree gives nothing.
std::optional<std::int64_t> SeriesReducer::nearest_position(const DatosTree& tree, std::int64_t time,
                                                            double radius) const {
  if (&tree != tree_) {
    return std::nullopt;
  }
  std::optional<std::int64_t> best;
  std::int64_t best_distance = std::numeric_limits<std::int64_t>::max();
  std::int64_t walked = 0;
  const auto from = columns_.lower_bound(key_of(time - static_cast<std::int64_t>(radius)));
  const auto to = columns_.upper_bound(key_of(time + static_cast<std::int64_t>(radius)));
  for (auto it = from; it != to && walked < kNearestWalk; ++it) {
    const Column& column = it->second;
    if (!column.any) {
      continue;
    }
    tree.tree().for_each_from(column.first_position, [&](std::int64_t position, const DatoT& dato) {
      // The limit counts samples over all columns together; when it is reached, the best one so
      // far is returned.
      if (position > column.last_position || ++walked > kNearestWalk) {
        return false;
      }
      // With times out of order, a column's stretch of positions may hold samples of other
      // columns, so each distance is checked against the radius. Of equally near samples the first
      // one met wins.
      if (chart_drawable(dato) && !(reserved_ && position == *reserved_)) {
        const std::int64_t distance = std::llabs(dato.get_timestamp_efectivo() - time);
        if (distance < best_distance && static_cast<double>(distance) <= radius) {
          best_distance = distance;
          best = position;
        }
      }
      return true;
    });
  }
  return best;
}

}  // namespace tarnel

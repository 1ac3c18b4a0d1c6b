#pragma once
// Whether each temperature of a run of samples lies in an excursion: strictly
// beyond the high or the low alarm threshold (raw values, as the alarm test
// compares them). Fed one valid temperature after another; reset at a gap in
// the record, where nothing is known of what happened. Kept apart from the
// reduction so that a detector with a hysteresis can take its place.

#include <cstdint>

namespace tarnel {

enum class Excursion { none, high, low };

class ExcursionTracker {
 public:
  ExcursionTracker(std::int64_t alta, std::int64_t baja) : alta_(alta), baja_(baja) {}

  Excursion step(std::int64_t raw_temperature) const {
    if (raw_temperature > alta_) {
      return Excursion::high;
    }
    return raw_temperature < baja_ ? Excursion::low : Excursion::none;
  }
  void reset() {}

 private:
  std::int64_t alta_;
  std::int64_t baja_;
};

}  // namespace tarnel

#pragma once
// A clock that moves only when told: sleeps advance it at once, so loops with
// time-outs and back-offs run in a test without waiting.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "foundations/Clock.h"

namespace tarnel::test {

class ManualClock final : public Clock {
 public:
  explicit ManualClock(double start = 1000.0, std::int64_t wall_start = 1742216400);

  double monotonic() const override;
  std::int64_t wall_seconds() const override;
  // Advances the clock by `seconds` and yields briefly, so that a sleeping loop
  // does not starve the test thread.
  void sleep_for(double seconds) override;

  void advance(double seconds);
  void set_wall(std::int64_t unix_seconds);
  // Total seconds slept through sleep_for since construction.
  double slept() const;

 private:
  mutable std::mutex mutex_;
  double now_;
  double wall_offset_ = 0.0;
  std::int64_t wall_start_;
  double slept_ = 0.0;
};

}  // namespace tarnel::test

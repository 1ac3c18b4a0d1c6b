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
  // Sets the wall clock alone, as a user or a time server does: a jump.
  void set_wall(std::int64_t unix_seconds);
  // From now on sleeps move the monotonic time only and the date moves only
  // through advance() and set_wall(): for a program whose own loops sleep
  // freely (each sleep is a second gone at once), where what a test reads
  // depends on the date, such as an alarm's age.
  void hold_wall_during_sleeps();
  // Lets time pass until the wall clock reads `unix_seconds` (not before now).
  void run_to(std::int64_t unix_seconds);
  // Total seconds slept through sleep_for since construction.
  double slept() const;

 private:
  mutable std::mutex mutex_;
  double now_;
  double wall_offset_ = 0.0;
  std::int64_t wall_start_;
  double slept_ = 0.0;
  bool sleeps_move_wall_ = true;
};

}  // namespace tarnel::test

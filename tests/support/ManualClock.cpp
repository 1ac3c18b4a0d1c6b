/*
 * Keeps a monotonic time and a wall time, the latter as whole starting seconds plus a fractional
 * offset, under one mutex so that threads can read and move them together.
 */
#include "support/ManualClock.h"

#include <chrono>
#include <thread>

namespace tarnel::test {

ManualClock::ManualClock(double start, std::int64_t wall_start) : now_(start), wall_start_(wall_start) {}

double ManualClock::monotonic() const {
  const std::lock_guard lock(mutex_);
  return now_;
}

std::int64_t ManualClock::wall_seconds() const {
  const std::lock_guard lock(mutex_);
  return wall_start_ + static_cast<std::int64_t>(wall_offset_);
}

void ManualClock::sleep_for(double seconds) {
  {
    const std::lock_guard lock(mutex_);
    if (seconds > 0) {
      now_ += seconds;
      if (sleeps_move_wall_) {
        wall_offset_ += seconds;
      }
      slept_ += seconds;
    }
  }
  // The real pause comes after the lock is released, so other threads can use the clock meanwhile.
  std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void ManualClock::advance(double seconds) {
  const std::lock_guard lock(mutex_);
  now_ += seconds;
  wall_offset_ += seconds;
}

void ManualClock::run_to(std::int64_t unix_seconds) {
  const std::lock_guard lock(mutex_);
  // With a start of 1000 and an offset of 2.5, a target of 1010 leaves 7.5 to add to both times; a
  // target already passed moves nothing.
  const double falta = static_cast<double>(unix_seconds - wall_start_) - wall_offset_;
  if (falta > 0) {
    now_ += falta;
    wall_offset_ += falta;
  }
}

void ManualClock::set_wall(std::int64_t unix_seconds) {
  const std::lock_guard lock(mutex_);
  wall_start_ = unix_seconds;
  wall_offset_ = 0.0;
}

void ManualClock::hold_wall_during_sleeps() {
  const std::lock_guard lock(mutex_);
  sleeps_move_wall_ = false;
}

double ManualClock::slept() const {
  const std::lock_guard lock(mutex_);
  return slept_;
}

}  // namespace tarnel::test

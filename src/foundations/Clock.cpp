/*
 * Implements the real clock: steady time for measuring intervals, wall time for dates, and
 * sleeping on the calling thread.
 */
#include "foundations/Clock.h"

#include <chrono>
#include <thread>

#include "foundations/time_texts.h"

namespace tarnel {

double SystemClock::monotonic() const {
  using namespace std::chrono;
  // steady_clock does not jump when the system time is changed, so differences stay valid.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t SystemClock::wall_seconds() const { return timestamp_now(); }

void SystemClock::sleep_for(double seconds) {
  // Zero, negative and NaN waits return at once.
  if (seconds > 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
}

std::shared_ptr<Clock> system_clock() { return std::make_shared<SystemClock>(); }

}  // namespace tarnel

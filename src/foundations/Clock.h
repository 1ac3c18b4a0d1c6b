#pragma once
// Time as the background loops see it. Back-offs, time-outs and watchdogs take a
// Clock so that tests drive them in milliseconds instead of real seconds.

#include <cstdint>
#include <memory>

namespace tarnel {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic seconds; only differences mean anything.
  virtual double monotonic() const = 0;
  // Wall-clock Unix time in whole seconds.
  virtual std::int64_t wall_seconds() const = 0;
  virtual void sleep_for(double seconds) = 0;
};

class SystemClock final : public Clock {
 public:
  double monotonic() const override;
  std::int64_t wall_seconds() const override;
  void sleep_for(double seconds) override;
};

std::shared_ptr<Clock> system_clock();

}  // namespace tarnel

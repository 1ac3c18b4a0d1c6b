#pragma once
// Time as the background loops see it. Back-offs, time-outs and watchdogs take a
// Clock so that tests drive them in milliseconds instead of real seconds.

#include <cstdint>
#include <memory>
#include <optional>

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

// Sees the wall clock set back or forward within a run: the offset between
// wall and monotonic time moves by the jump, and by no more than the odd
// second otherwise. Intervals the program measures run on the monotonic
// clock; times it keeps across runs are wall time, and follow such a jump.
class SaltoReloj {
 public:
  static constexpr double TOLERANCIA_S = 2.0;

  explicit SaltoReloj(const Clock& reloj);
  // Whole seconds the wall clock jumped since the last call (or the
  // construction); nothing when it did not.
  std::optional<std::int64_t> medir(const Clock& reloj);

 private:
  double desfase_;
};

// Where a wall-clock time kept from before lies on the monotonic clock now:
// as far back as the wall clock says, and a time later than now counts as now.
double monotono_de(const Clock& reloj, std::int64_t unix_seconds);

}  // namespace tarnel

/*
 * Reads the steady and the wall clock and relates them by their offset, wall minus monotonic.
 * While both run normally that offset hardly changes, so a change in it shows a jump of the wall
 * clock. SaltoReloj keeps a baseline offset, and medir compares the present one with it.
 */
#include "foundations/Clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "foundations/time_texts.h"

namespace tarnel {

double SystemClock::monotonic() const {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t SystemClock::wall_seconds() const { return timestamp_now(); }

void SystemClock::sleep_for(double seconds) {
  if (seconds > 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
}

std::shared_ptr<Clock> system_clock() { return std::make_shared<SystemClock>(); }

namespace {

double desfase(const Clock& reloj) { return static_cast<double>(reloj.wall_seconds()) - reloj.monotonic(); }

}  // namespace

SaltoReloj::SaltoReloj(const Clock& reloj) : desfase_(desfase(reloj)) {}

std::optional<std::int64_t> SaltoReloj::medir(const Clock& reloj) {
  const double ahora = desfase(reloj);
  const double salto = ahora - desfase_;
  if (std::fabs(salto) < TOLERANCIA_S) {
    return std::nullopt;
  }
  // Only a reported jump moves the baseline, so smaller shifts add up over the calls until they
  // reach the tolerance.
  desfase_ = ahora;
  return static_cast<std::int64_t>(std::llround(salto));
}

double monotono_de(const Clock& reloj, std::int64_t unix_seconds) {
  const double ahora = reloj.monotonic();
  // A time 30 s old gives now minus 30; one older than the monotonic reading gives a negative
  // result.
  return ahora - static_cast<double>(std::max<std::int64_t>(0, reloj.wall_seconds() - unix_seconds));
}

}  // namespace tarnel

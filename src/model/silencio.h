#pragma once
// When a logger that checks in on its own has gone silent: not heard for
// three of its check-in intervals, and never sooner than 15 minutes, so that
// one late packet of a logger that checks in every few seconds is not taken
// for a lost logger. The window's state and Home Assistant's expiry both
// follow it.

#include <algorithm>
#include <cstdint>

namespace tarnel {

inline constexpr std::int64_t SILENCIO_MINIMO_S = std::int64_t{15} * 60;
inline constexpr std::int64_t CHECKINS_DE_SILENCIO = 3;

// The seconds a logger that checks in every `intervalo_checkin_s` seconds
// may go unheard; the minimum for an interval not known (0 or less).
constexpr std::int64_t limite_silencio(std::int64_t intervalo_checkin_s) {
  return std::max(SILENCIO_MINIMO_S, CHECKINS_DE_SILENCIO * intervalo_checkin_s);
}

}  // namespace tarnel

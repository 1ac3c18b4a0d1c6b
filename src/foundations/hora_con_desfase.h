#pragma once
// The local minute of alarm texts and excursion lists. Inside the hour that a
// daylight-saving change repeats, "02:30" names two instants; there the text
// carries the offset from UTC that tells them apart.

#include <cstdint>
#include <optional>
#include <string>

namespace tarnel {

// Seconds east of UTC of local time at that instant; none when it cannot be converted.
std::optional<std::int64_t> desfase_utc(std::int64_t unix_seconds);
// True when the same local wall time also names another instant (the repeated hour).
bool hora_repetida(std::int64_t unix_seconds);
// "+02:00" / "-03:30".
std::string texto_desfase(std::int64_t segundos);
// Local "dd/mm/aaaa HH:MM", with " (+02:00)" inside a repeated hour; "" when the time cannot be converted.
std::string texto_hora_minuto(std::int64_t unix_seconds);

}  // namespace tarnel

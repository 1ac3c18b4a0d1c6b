#pragma once
// Raw temperature and humidity encodings and their number and text forms.
// Every number and text of a reading is derived from the raw value here only,
// so panel, table, exports, alarms and Telegram agree to the hundredth.

#include <cstdint>
#include <string>

#include "foundations/byte_helpers.h"
#include "foundations/constants.h"

namespace tarnel {

// floor(x + 0.5): ties go up, so -2.5 gives -2.
std::int64_t round_half_up(double x);
// Nearest integer, an exact half going to the even integer.
std::int64_t round_half_even(double x);

// Temperature truncated toward minus infinity to hundredths of a degree.
double temperature_to_precise_float(std::int64_t raw);
// Hundredths value brought to tenths by round_half_up.
double temperature_to_float(std::int64_t raw);
// "Error sensor" for a diagnostic code, else the hundredths value + "ºC".
std::string temperature_to_string(std::int64_t raw);
// degrees * 128, truncated toward zero; not limited to 16 bits.
std::int64_t temperature_from_float(double degrees);
inline bool temperature_is_sensor_error(std::int64_t raw) {
  return raw >= TEMPERATURA_ERROR_SENSOR_MIN && raw <= TEMPERATURA_ERROR_SENSOR_MAX;
}
// "Error sensor 0x{raw:04X}: {detail}" for a code, else the temperature text.
std::string temperature_sensor_error_to_string(std::int64_t raw);

// A logger's time from its record: the 4 bytes are unsigned (times up to
// 2106), but for their two highest values, -1 (no time) and -2 (a
// new-period mark); a shorter field reads as the unsigned value it has.
std::int64_t timestamp_from_bytes(ByteView bytes);

// NaN for 65535, else raw / 100.
double humedad_to_float(std::int64_t raw);
std::int64_t humedad_from_float(double percent);

// Short decimal form of a value with at most two decimals: "22.65", "22.6", "20.0", "-0.01".
std::string texto_decimal_corto(double value);
// Fixed two-decimal form, rounded half away from zero as a "0.00" cell shows it: "24.60", "-1.00".
std::string texto_dos_decimales(double value);
// Fixed one-decimal form with a full stop, whatever the C locale: "-20.0".
std::string texto_un_decimal(double value);

// A record that earlier FeasyCom firmware could damage while programming a page.
bool posicion_flash_afectada_por_wrap_legacy(std::int64_t posicion, int tam_bloque);

}  // namespace tarnel

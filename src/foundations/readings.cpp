/*
 * Converts raw sensor values to numbers and texts, and numbers back to raw values. Temperatures
 * are first cut to hundredths, and both the tenths value and the text start from that figure, so
 * they cannot disagree about it. The decimal texts go through whole cents and format_cents, which
 * keeps the C locale out of them.
 */
#include "foundations/readings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "foundations/constants.h"

namespace tarnel {

namespace {

// Writes |cents| as "int.f" or "int.ff", with a sign when negative and not zero.
std::string format_cents(std::int64_t cents, bool always_two) {
  const bool negative = cents < 0;
  // Adding 1 before negating avoids overflow at the lowest int64 value, whose magnitude has no
  // signed form.
  const std::uint64_t magnitude = negative ? static_cast<std::uint64_t>(-(cents + 1)) + 1
                                           : static_cast<std::uint64_t>(cents);
  std::string out;
  if (negative) {
    out.push_back('-');
  }
  out += std::to_string(magnitude / 100);
  out.push_back('.');
  const auto fraction = static_cast<int>(magnitude % 100);
  out.push_back(static_cast<char>('0' + fraction / 10));
  // The first decimal is always written; the second is dropped only when zero and not asked for:
  // 2265 gives "22.65", 2000 gives "20.0".
  if (always_two || fraction % 10 != 0) {
    out.push_back(static_cast<char>('0' + fraction % 10));
  }
  return out;
}

}  // namespace

std::int64_t round_half_up(double x) { return static_cast<std::int64_t>(std::floor(x + 0.5)); }

std::int64_t round_half_even(double x) {
  const double floor_x = std::floor(x);
  const double diff = x - floor_x;
  auto result = static_cast<std::int64_t>(floor_x);
  // The floor lies below negative values too: -2.5 gives -3 with diff 0.5, and odd -3 moves up to
  // -2.
  if (diff > 0.5 || (diff == 0.5 && result % 2 != 0)) {
    ++result;
  }
  return result;
}

double temperature_to_precise_float(std::int64_t raw) {
  // One raw step is 1/128 degree. Floor, unlike a cast, also moves negatives down: raw -1 is
  // -0.0078125 and becomes -0.01.
  return std::floor(static_cast<double>(raw) * 0.0078125 * 100.0) / 100.0;
}

double temperature_to_float(std::int64_t raw) {
  return static_cast<double>(round_half_up(temperature_to_precise_float(raw) * 10.0)) / 10.0;
}

std::string temperature_to_string(std::int64_t raw) {
  if (temperature_is_sensor_error(raw)) {
    return "Error sensor";
  }
  return texto_decimal_corto(temperature_to_precise_float(raw)) + "ºC";
}

std::int64_t temperature_from_float(double degrees) {
  // Truncation means a value may not come back the same: 22.65 gives 2899.2, stored as 2899, which
  // reads as 22.64.
  return static_cast<std::int64_t>(std::trunc(degrees / 0.0078125));
}

std::string temperature_sensor_error_to_string(std::int64_t raw) {
  if (!temperature_is_sensor_error(raw)) {
    return temperature_to_string(raw);
  }
  char code[8];
  // Only codes 0x7FF0 to 0x7FFF get here, so four digits and the terminator fit the buffer.
  std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(raw));
  const auto detail = mensaje_error_sensor(raw).value_or("Código diagnóstico desconocido");
  return "Error sensor 0x" + std::string(code) + ": " + std::string(detail);
}

std::int64_t timestamp_from_bytes(ByteView bytes) {
  if (bytes.size() < 4) {
    return from_unsigned(bytes);
  }
  const std::int64_t valor = from_unsigned(bytes.first(4));
  // from_unsigned reads four bytes as signed: 0xFFFFFFFF and 0xFFFFFFFE are
  // already -1 and -2; every other negative value is a time after 2038.
  return valor < -2 ? valor + (std::int64_t{1} << 32) : valor;
}

double humedad_to_float(std::int64_t raw) {
  // Tested before scaling, or the marker would read as 655.35 %.
  if (raw == HUMEDAD_SIN_DATO) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return static_cast<double>(raw) / 100.0;
}

// Rounding absorbs binary error: 0.29 * 100 falls just under 29 and would be cut to 28.
std::int64_t humedad_from_float(double percent) { return round_half_up(percent * 100.0); }

std::string texto_decimal_corto(double value) {
  // Callers pass values that hold at most two decimals; rounding to cents only
  // removes the binary representation error.
  return format_cents(static_cast<std::int64_t>(std::llround(value * 100.0)), false);
}

std::string texto_dos_decimales(double value) {
  // -0.004 is "0.00", not "-0.00".
  const auto cents = static_cast<std::int64_t>(std::llround(value * 100.0));
  return format_cents(cents, true);
}

std::string texto_un_decimal(double value) {
  const auto tenths = static_cast<std::int64_t>(std::llround(value * 10.0));
  // Whole tenths times ten end in zero, so format_cents leaves one decimal: -20.0 becomes -200,
  // then -2000, then "-20.0".
  return format_cents(tenths * 10, false);
}

bool posicion_flash_afectada_por_wrap_legacy(std::int64_t posicion, int tam_bloque) {
  if (tam_bloque != TAM_BQ_MEM_TEMPERATURA || posicion < 0) {
    return false;
  }
  // Positions repeat in cycles of 128 records: 170 leaves 42, a listed offset, while 171 leaves 43
  // and is not affected.
  const auto offset = posicion % FLASH_WRAP_LEGACY_CICLO_REGISTROS_T;
  return std::find(FLASH_WRAP_LEGACY_OFFSETS_CONFLICTIVOS_T.begin(), FLASH_WRAP_LEGACY_OFFSETS_CONFLICTIVOS_T.end(),
                   offset) != FLASH_WRAP_LEGACY_OFFSETS_CONFLICTIVOS_T.end();
}

}  // namespace tarnel

#include "ui/alarm_thresholds.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "foundations/text.h"
#include "foundations/readings.h"

namespace tarnel {

namespace {

// The configuration record holds each threshold in a signed 16-bit field.
bool fits_record(std::int64_t raw) {
  return raw >= std::numeric_limits<std::int16_t>::min() && raw <= std::numeric_limits<std::int16_t>::max();
}

}  // namespace

std::optional<double> parse_temperature_field(std::string_view text) {
  std::string number(trim_blanks(text));
  for (char& c : number) {
    if (c == ',') {
      c = '.';
    }
  }
  // from_chars takes no plus sign; a number may still carry one.
  std::string_view digits = number;
  if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-' && digits[1] != '+') {
    digits.remove_prefix(1);
  }
  if (digits.empty()) {
    return std::nullopt;
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::variant<AlarmThresholds, std::string> parse_alarm_thresholds(std::string_view alta, std::string_view baja) {
  const auto high = parse_temperature_field(alta);
  const auto low = parse_temperature_field(baja);
  if (!high || !low) {
    return std::string(TEXTO_TEMPERATURAS_NO_VALIDAS);
  }
  // Far outside the record's range the raw value would not even fit 64 bits.
  constexpr double FAR = 1.0e6;
  if (std::fabs(*high) > FAR || std::fabs(*low) > FAR) {
    return std::string(TEXTO_TEMPERATURAS_FUERA_DE_RANGO);
  }
  const AlarmThresholds raw{temperature_from_float(*high), temperature_from_float(*low)};
  if (!fits_record(raw.alta) || !fits_record(raw.baja)) {
    return std::string(TEXTO_TEMPERATURAS_FUERA_DE_RANGO);
  }
  // Two texts that truncate to one raw value would be equal thresholds on the logger.
  if (*low >= *high || raw.baja >= raw.alta) {
    return std::string(TEXTO_BAJA_NO_MENOR);
  }
  return raw;
}

std::string threshold_field_text(std::int64_t raw) { return texto_un_decimal(temperature_to_float(raw)); }

}  // namespace tarnel

#include "ui/alarm_thresholds.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

#include "foundations/constants.h"
#include "foundations/readings.h"
#include "foundations/text.h"

namespace tarnel {

namespace {

// The bounds the refusal names, compared with the number as typed: a value
// just past one (255.99, -256.005) would otherwise pass by truncation.
constexpr double kLowest = -256.0;
constexpr double kHighest = 255.9;

// Raw values from TEMPERATURA_ERROR_SENSOR_MIN up are the sensor's diagnostic
// codes, which a logger would take for a fault rather than a threshold. The
// few typed values that truncate into them (255.875 to 255.9) keep the
// highest plain temperature, which the panel still shows as 255.9.
std::int64_t record_threshold(double degrees) {
  return std::min(temperature_from_float(degrees), TEMPERATURA_ERROR_SENSOR_MIN - 1);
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

std::string_view alarm_field_label(AlarmField field) {
  switch (field) {
    case AlarmField::alta:
      return "Temperatura alta (°C)";
    case AlarmField::baja:
      return "Temperatura baja (°C)";
    case AlarmField::retardo:
      return "Avisar tras (min)";
    case AlarmField::repetir:
      return "Repetir cada (min)";
    case AlarmField::histeresis:
      return "Histéresis (°C)";
    case AlarmField::escalar:
      return "Escalar tras (min)";
  }
  return "";
}

AlarmRefusal alarm_refusal(AlarmField field, std::string_view why) {
  return {field, std::string(alarm_field_label(field)) + ": " + std::string(why)};
}

std::variant<AlarmThresholds, AlarmRefusal> parse_alarm_thresholds(std::string_view alta, std::string_view baja) {
  const auto high = parse_temperature_field(alta);
  const auto low = parse_temperature_field(baja);
  const auto outside = [](double degrees) { return degrees < kLowest || degrees > kHighest; };
  for (const auto& [field, value] : {std::pair{AlarmField::alta, high}, std::pair{AlarmField::baja, low}}) {
    if (!value) {
      return alarm_refusal(field, TEXTO_TEMPERATURA_NO_VALIDA);
    }
    if (outside(*value)) {
      return alarm_refusal(field, TEXTO_TEMPERATURA_FUERA_DE_RANGO);
    }
  }
  const AlarmThresholds raw{record_threshold(*high), record_threshold(*low)};
  // Two texts that truncate to one raw value would be equal thresholds on the logger.
  if (*low >= *high || raw.baja >= raw.alta) {
    return alarm_refusal(AlarmField::baja, TEXTO_BAJA_NO_MENOR);
  }
  return raw;
}

std::string threshold_field_text(std::int64_t raw) { return texto_un_decimal(temperature_to_float(raw)); }

}  // namespace tarnel

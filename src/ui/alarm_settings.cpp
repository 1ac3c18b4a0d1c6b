/*
 * Four field texts go in; one AjustesAlarma comes out, or the refusal of the first bad field. Each
 * text is parsed and checked before the next is looked at, so a later mistake shows only once the
 * earlier ones are corrected.
 */
#include "ui/alarm_settings.h"

#include <charconv>
#include <optional>
#include <system_error>

#include "foundations/readings.h"
#include "foundations/text.h"
#include "ui/alarm_thresholds.h"

namespace tarnel {

namespace {

std::optional<int> parse_minutes(std::string_view text) {
  const std::string_view digits = trim_blanks(text);
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The number must fill the whole trimmed text: " 15 " gives 15, while "15 min" stops early and
  // "1.5" stops at the point. from_chars reports an empty text, a plus sign or a number too large
  // for int as an error.
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || value < 0 ||
      value > AjustesAlarma::MINUTOS_MAXIMOS) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::variant<AjustesAlarma, AlarmRefusal> parse_alarm_settings(std::string_view retardo, std::string_view repetir,
                                                               std::string_view histeresis, std::string_view escalar) {
  const auto delay = parse_minutes(retardo);
  if (!delay) {
    return alarm_refusal(AlarmField::retardo, TEXTO_MINUTOS_NO_VALIDOS);
  }
  const auto repeat = parse_minutes(repetir);
  if (!repeat) {
    return alarm_refusal(AlarmField::repetir, TEXTO_MINUTOS_NO_VALIDOS);
  }
  const auto band = parse_temperature_field(histeresis);
  // Infinities and NaN were already turned away by parse_temperature_field, so these two
  // comparisons settle the range.
  if (!band || *band < 0.0 || *band > AjustesAlarma::HISTERESIS_MAXIMA_C) {
    return alarm_refusal(AlarmField::histeresis, TEXTO_HISTERESIS_NO_VALIDA);
  }
  const auto escalation = parse_minutes(escalar);
  if (!escalation) {
    return alarm_refusal(AlarmField::escalar, TEXTO_MINUTOS_NO_VALIDOS);
  }
  return AjustesAlarma{*delay, *repeat, *band, *escalation};
}

std::string minutes_field_text(int minutos) { return std::to_string(minutos); }

std::string hysteresis_field_text(double grados) { return texto_decimal_corto(grados); }

}  // namespace tarnel

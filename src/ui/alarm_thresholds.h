#pragma once
// Reading the two fields of the alarm dialog into raw thresholds. Pure, so
// that every refusal is tested without a dialog.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tarnel {

struct AlarmThresholds {
  std::int64_t alta = 0;  // raw, 1/128 °C
  std::int64_t baja = 0;
};

// The fields of the alarm dialog, for a refusal to point at.
enum class AlarmField { alta, baja, retardo, repetir, histeresis, escalar };
// Its label in the dialog: "Temperatura alta (°C)", "Avisar tras (min)", …
std::string_view alarm_field_label(AlarmField field);

// Why a field is refused: "{label}: {why}".
struct AlarmRefusal {
  AlarmField field = AlarmField::alta;
  std::string text;
  bool operator==(const AlarmRefusal&) const = default;
};
AlarmRefusal alarm_refusal(AlarmField field, std::string_view why);

inline constexpr std::string_view TEXTO_TEMPERATURA_NO_VALIDA = "introduce una temperatura válida.";
inline constexpr std::string_view TEXTO_TEMPERATURA_FUERA_DE_RANGO = "debe estar entre -256 y 255.9 °C.";
inline constexpr std::string_view TEXTO_BAJA_NO_MENOR = "debe ser menor que la alta.";

// A field's text as a number of degrees: "," stands for ".", blanks at both
// ends are ignored, and the reading never depends on the C locale. Nothing
// for anything else, and for infinities and NaN.
std::optional<double> parse_temperature_field(std::string_view text);

// The thresholds, or the refusal of the first field found wrong (the high one first).
std::variant<AlarmThresholds, AlarmRefusal> parse_alarm_thresholds(std::string_view alta, std::string_view baja);

// The text a field starts with: the raw threshold in degrees with one decimal.
std::string threshold_field_text(std::int64_t raw);

}  // namespace tarnel

#pragma once
// Reading the alarm dialog's delay, repeat, hysteresis and escalation fields. Pure, so
// that every refusal is tested without a dialog.

#include <string>
#include <string_view>
#include <variant>

#include "alarms/AjustesAlarma.h"
#include "ui/alarm_thresholds.h"

namespace tarnel {

inline constexpr std::string_view TEXTO_MINUTOS_NO_VALIDOS = "introduce minutos entre 0 y 1440.";
inline constexpr std::string_view TEXTO_HISTERESIS_NO_VALIDA = "introduce un valor entre 0 y 10 °C.";
// The hysteresis said in one line, under its field.
inline constexpr std::string_view TEXTO_EXPLICACION_HISTERESIS =
    "margen por dentro del umbral para dar la temperatura por normalizada";
// The escalation said in one line, under its field.
inline constexpr std::string_view TEXTO_EXPLICACION_ESCALADO =
    "una excursión sin reconocer va a los contactos de escalado de «Configurar Telegram» y «Configurar correo»; 0: "
    "nunca";

// Minutes are whole numbers 0–1440; the hysteresis 0–10 °C, "," standing for
// ".". The refusal of the first field found wrong, in the dialog's order.
std::variant<AjustesAlarma, AlarmRefusal> parse_alarm_settings(std::string_view retardo, std::string_view repetir,
                                                               std::string_view histeresis, std::string_view escalar);

// The texts the fields start with.
std::string minutes_field_text(int minutos);
std::string hysteresis_field_text(double grados);

}  // namespace tarnel

#pragma once
// The stored text of a device's live alarm state (`estado_alarmas.datos_json`):
// one compact JSON object, every member optional, so that a later version's
// additions read back as absent here.

#include <string>
#include <string_view>

#include "alarms/EstadoAlarmas.h"

namespace tarnel {

std::string estado_alarmas_a_json(const EstadoAlarmas& estado);
// Throws std::runtime_error for a text that is not such an object.
EstadoAlarmas estado_alarmas_desde_json(std::string_view texto);

}  // namespace tarnel

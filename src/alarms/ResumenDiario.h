#pragma once
// The texts the e-mail channel asks the alarm layer for: one device's state as
// "/estado" tells it, and the daily summary of every device.

#include <cstdint>
#include <string>

#include "foundations/Mac.h"

namespace tarnel {

class MapaStore;
class ServicioAlarmas;

// The device's four status lines, then its record's (completeness, an open
// excursion). Empty for a device no longer stored. Takes the store lock.
std::string texto_estado_dispositivo(MapaStore& store, ServicioAlarmas& alarmas, const Mac& mac);

// "Resumen de Tarnel: 24 h hasta el dd/mm/AAAA HH:MM", then for each device
// its state and the excursions that touched the 24 h before `ahora`.
std::string texto_resumen_diario(MapaStore& store, ServicioAlarmas& alarmas, std::int64_t ahora);

}  // namespace tarnel

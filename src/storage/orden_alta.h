#pragma once
// Registration order and default names: the store numbers devices as they are
// registered, and default names "Tarnel {n}" count upwards with them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "storage/MapaDispositivos.h"

namespace tarnel {

// n when the trimmed name is, ignoring case, "Tarnel", blanks, then digits.
// Numbers of more than 18 digits are not taken as default names.
std::optional<std::int64_t> numero_nombre_por_defecto(std::string_view nombre);

// One above the highest registration number in the map, 1 when none has one.
std::int64_t siguiente_orden_alta(const MapaDispositivos& mapa);

// Numbers the devices that have no registration number: default names first
// by their number, then the others, each group in map order.
void normalizar_orden_alta(MapaDispositivos& mapa);

// By registration number (unnumbered last), then by identifier integer.
std::vector<std::shared_ptr<Dispositivo>> en_orden_de_alta(const MapaDispositivos& mapa);

}  // namespace tarnel

#pragma once
// Import of the JSON map ("mapa_python.json"), the source of the devices when
// the database holds none. Any failure is silent: the map comes back absent.

#include <filesystem>
#include <optional>

#include "storage/MapaDispositivos.h"

namespace tarnel {

// The devices under "dispositivos", keyed by the integer of each member's key,
// with calculated times and last readings recomputed; absent when the file is
// missing or unreadable, or holds no device.
std::optional<MapaDispositivos> importar_mapa_json(const std::filesystem::path& ruta);

}  // namespace tarnel

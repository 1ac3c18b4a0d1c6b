#pragma once
// Import of the JSON map ("mapa_python.json"), the source of the devices when
// the database holds none.

#include <filesystem>
#include <optional>
#include <string>

#include "storage/MapaDispositivos.h"

namespace tarnel {

struct ImportacionJson {
  // The devices under "dispositivos", keyed by the integer of each member's
  // key, with calculated times and last readings recomputed; absent when the
  // file is missing, holds no device or cannot be imported.
  std::optional<MapaDispositivos> mapa;
  // Why a file that exists could not be imported (it names the file).
  std::optional<std::string> error;
};

ImportacionJson importar_mapa_json(const std::filesystem::path& ruta);

}  // namespace tarnel

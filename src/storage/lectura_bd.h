#pragma once
// Reads the whole device map from the database: devices in ascending
// identifier, samples placed straight into their trees, then each tree's
// calculated times and each device's last reading recomputed.

#include <filesystem>

#include <SQLiteCpp/Database.h>

#include "storage/MapaDispositivos.h"

namespace tarnel {

// Throws std::runtime_error naming the database file and the identifier of a
// row it cannot read; nothing is returned then.
MapaDispositivos leer_mapa_bd(SQLite::Database& bd, const std::filesystem::path& ruta);

}  // namespace tarnel

#pragma once
// The development export: the whole device map, samples included, in the
// indented layout, replacing the JSON map in one atomic rename so that a
// failed write leaves the previous file as it was.

#include <filesystem>

#include "storage/MapaDispositivos.h"

namespace tarnel {

// Throws on any failure before the rename; no temporary file is left behind.
void exportar_mapa_json(const std::filesystem::path& destino, const MapaDispositivos& mapa);

}  // namespace tarnel

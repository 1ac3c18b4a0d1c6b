#pragma once
// A JSON map that could not be imported is the user's whole history: it is
// moved aside, byte for byte, before anything can write the map's name again.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tarnel {

struct MapaNoImportado {
  std::filesystem::path original;
  // Where it now is; absent when it could not be renamed (it then stays where
  // it was and the store never writes over it).
  std::optional<std::filesystem::path> apartado;
  // Why it could not be imported, naming the file.
  std::string motivo;

  // One sentence for the user's box and the log: which file, why, where it is.
  std::string texto() const;
};

// "{stem}.no-importado-{AAAAMMDD-HHMMSS}{extension}" beside the map, the local
// time `ahora`; "-2", "-3"... added when an earlier one holds that name.
std::filesystem::path nombre_no_importado(const std::filesystem::path& mapa, std::int64_t ahora);

// Renames the map to its no-import name; never replaces or deletes a file.
MapaNoImportado apartar_mapa_no_importado(const std::filesystem::path& mapa, std::string motivo,
                                          std::int64_t ahora);

}  // namespace tarnel

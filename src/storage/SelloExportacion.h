#pragma once
// What the last development export wrote, kept in `metadatos`: the store
// generation it showed, the order of its devices, and the size and
// modification time of the file it left. A file that still matches, of a
// store still at that generation and order, is the export it would write again.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <SQLiteCpp/Database.h>

#include "storage/MapaDispositivos.h"

namespace tarnel {

struct SelloExportacion {
  std::int64_t generacion = 0;
  std::string orden;
  std::uintmax_t bytes = 0;
  std::int64_t modificado = 0;  // the file clock's ticks

  bool operator==(const SelloExportacion&) const = default;

  // The file as it is now, or nothing when it cannot be read.
  static std::optional<SelloExportacion> del_fichero(const std::filesystem::path& ruta, std::int64_t generacion,
                                                     std::string orden);
  static std::optional<SelloExportacion> leer(SQLite::Database& bd);
  void escribir(SQLite::Database& bd) const;
  static void borrar(SQLite::Database& bd);
};

// The map's keys in map order, which is the order of the export's members.
std::string huella_orden(const MapaDispositivos& mapa);

}  // namespace tarnel

#pragma once
// A database file the engine calls damaged (not a database, a malformed
// image). The store never touches it; the user is told in Spanish which file
// it is, then the engine's own text, and where the JSON map written at a
// close lies beside it, that the map holds the history up to its date.

#include <filesystem>
#include <stdexcept>
#include <string>

namespace tarnel {

class BdDanada : public std::runtime_error {
 public:
  // `tecnico` is the engine's text; `mapa` the JSON map beside the database,
  // read only to know whether it could take the history's place.
  BdDanada(const std::filesystem::path& bd, const std::string& tecnico, const std::filesystem::path& mapa);
};

// The user's lines: "La base de datos está dañada: {ruta}", the engine's text,
// and the map's sentence when the map can be imported.
std::string texto_bd_danada(const std::filesystem::path& bd, const std::string& tecnico,
                            const std::filesystem::path& mapa);

}  // namespace tarnel

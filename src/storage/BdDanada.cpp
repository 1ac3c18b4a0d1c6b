/*
 * Composes the message of the exception thrown for a damaged database: the file, the engine's text
 * and, when the JSON map beside it imports without error, the date up to which that map holds the
 * history. The constructor does all this before its base class exists, so creating a BdDanada
 * includes an import of the map.
 */
#include "storage/BdDanada.h"

#include <chrono>
#include <cstdint>
#include <system_error>

#include "foundations/folders.h"
#include "foundations/time_texts.h"
#include "storage/importacion_json.h"

namespace tarnel {

namespace {

std::optional<std::int64_t> fecha_fichero(const std::filesystem::path& ruta) {
  std::error_code ec;
  const auto modificado = std::filesystem::last_write_time(ruta, ec);
  if (ec) {
    return std::nullopt;
  }
  const auto sistema = std::chrono::file_clock::to_sys(modificado);
  return std::chrono::duration_cast<std::chrono::seconds>(sistema.time_since_epoch()).count();
}

}  // namespace

std::string texto_bd_danada(const std::filesystem::path& bd, const std::string& tecnico,
                            const std::filesystem::path& mapa) {
  std::string texto = "La base de datos está dañada: " + path_text(bd) + "\n" + tecnico;
  // Written whole at each close: the history as it stood then.
  const auto importacion = importar_mapa_json(mapa);
  if (importacion.mapa && !importacion.error) {
    // A map whose time cannot be read, or cannot be put into text, gets no sentence rather than
    // one without a date.
    if (const auto fecha = fecha_fichero(mapa); fecha && !timestamp_to_string(*fecha).empty()) {
      texto += "\nEl fichero " + path_text(mapa) + " guarda el historial hasta el " + timestamp_to_string(*fecha) + ".";
    }
  }
  return texto;
}

BdDanada::BdDanada(const std::filesystem::path& bd, const std::string& tecnico, const std::filesystem::path& mapa)
    : std::runtime_error(texto_bd_danada(bd, tecnico, mapa)) {}

}  // namespace tarnel

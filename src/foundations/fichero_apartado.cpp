/*
 * Moves a file out of the way under a free, time-stamped name in its own folder. apartar_fichero
 * gets the name from nombre_apartado and makes one rename, so no contents are copied; a failed
 * rename comes back as an empty result.
 */
#include "foundations/fichero_apartado.h"

#include <string>
#include <system_error>

#include "foundations/folders.h"
#include "foundations/time_texts.h"

namespace tarnel {

std::filesystem::path nombre_apartado(const std::filesystem::path& ruta, std::string_view etiqueta, std::int64_t ahora) {
  const std::string sello = format_local_time(ahora, "%Y%m%d-%H%M%S").value_or("00000000-000000");
  std::string base = path_text(ruta.stem());
  base.append(".").append(etiqueta).append("-").append(sello);
  const std::string extension = path_text(ruta.extension());
  auto destino = ruta.parent_path() / path_from_text(base + extension);
  std::error_code ec;
  // symlink_status does not follow links, so even a dangling link counts as a taken name. Without
  // this loop the rename could replace an earlier set-aside file.
  for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(destino, ec)); ++n) {
    destino = ruta.parent_path() / path_from_text(base + "-" + std::to_string(n) + extension);
  }
  return destino;
}

std::optional<std::filesystem::path> apartar_fichero(const std::filesystem::path& ruta, std::string_view etiqueta,
                                                     std::int64_t ahora) {
  const auto destino = nombre_apartado(ruta, etiqueta, ahora);
  std::error_code ec;
  std::filesystem::rename(ruta, destino, ec);
  if (ec) {
    return std::nullopt;
  }
  return destino;
}

}  // namespace tarnel

/*
 * Moves an unreadable JSON map to a free name beside it and words the notice for the user; a
 * failed rename is recorded by leaving apartado empty, not thrown.
 */
#include "storage/MapaNoImportado.h"

#include <system_error>
#include <utility>

#include "foundations/folders.h"
#include "foundations/time_texts.h"

namespace tarnel {

std::string MapaNoImportado::texto() const {
  if (apartado) {
    return motivo + ". Se ha guardado sin cambios como " + path_text(*apartado) +
           "; Tarnel empieza sin los dispositivos de ese fichero.";
  }
  return motivo + ". No se pudo renombrar y se deja como esta; Tarnel no escribira sobre el.";
}

std::filesystem::path nombre_no_importado(const std::filesystem::path& mapa, std::int64_t ahora) {
  // A time that cannot be formatted gives a stamp of zeros, so a name always results.
  const std::string sello = format_local_time(ahora, "%Y%m%d-%H%M%S").value_or("00000000-000000");
  const std::string base = path_text(mapa.stem()) + ".no-importado-" + sello;
  const std::string extension = path_text(mapa.extension());
  auto ruta = mapa.parent_path() / path_from_text(base + extension);
  std::error_code ec;
  // If the plain name and "-2" exist, "-3" is returned. A failed check counts as not existing and
  // ends the search.
  for (int n = 2; std::filesystem::exists(ruta, ec); ++n) {
    ruta = mapa.parent_path() / path_from_text(base + "-" + std::to_string(n) + extension);
  }
  return ruta;
}

MapaNoImportado apartar_mapa_no_importado(const std::filesystem::path& mapa, std::string motivo,
                                          std::int64_t ahora) {
  MapaNoImportado aviso{mapa, std::nullopt, std::move(motivo)};
  const auto destino = nombre_no_importado(mapa, ahora);
  std::error_code ec;
  // A rename can replace an existing target, hence the free name chosen beforehand.
  std::filesystem::rename(mapa, destino, ec);
  if (!ec) {
    aviso.apartado = destino;
  }
  return aviso;
}

}  // namespace tarnel

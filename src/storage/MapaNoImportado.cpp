/*
 * Sets aside a JSON map that failed to import, under a name that carries a label and the time, and
 * words the outcome for the user.
 */
#include "storage/MapaNoImportado.h"

#include <utility>

#include "foundations/fichero_apartado.h"
#include "foundations/folders.h"

namespace tarnel {

namespace {

constexpr std::string_view ETIQUETA = "no-importado";

}  // namespace

std::string MapaNoImportado::texto() const {
  if (apartado) {
    return motivo + ". Se ha guardado sin cambios como " + path_text(*apartado) +
           "; Tarnel empieza sin los dispositivos de ese fichero.";
  }
  return motivo + ". No se pudo renombrar y se deja como esta; Tarnel no escribira sobre el.";
}

std::filesystem::path nombre_no_importado(const std::filesystem::path& mapa, std::int64_t ahora) {
  return nombre_apartado(mapa, ETIQUETA, ahora);
}

MapaNoImportado apartar_mapa_no_importado(const std::filesystem::path& mapa, std::string motivo,
                                          std::int64_t ahora) {
  // An empty result means the map is still in place: texto then says so, and
  // MapaStore::exportar_json_desarrollo refuses to write over it.
  return MapaNoImportado{mapa, apartar_fichero(mapa, ETIQUETA, ahora), std::move(motivo)};
}

}  // namespace tarnel

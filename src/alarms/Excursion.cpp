/*
 * Converts excursion kinds to the exact lowercase names kept in the database and back; other text
 * gives no kind.
 */
#include "alarms/Excursion.h"

namespace tarnel {

std::string_view nombre_tipo_excursion(TipoExcursion tipo) { return tipo == TipoExcursion::alta ? "alta" : "baja"; }

std::optional<TipoExcursion> tipo_excursion_desde_nombre(std::string_view nombre) {
  if (nombre == "alta") {
    return TipoExcursion::alta;
  }
  if (nombre == "baja") {
    return TipoExcursion::baja;
  }
  return std::nullopt;
}

}  // namespace tarnel

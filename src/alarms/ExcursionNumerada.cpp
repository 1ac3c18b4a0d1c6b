/*
 * Turns the classes and acknowledgement origins of numbered excursions into their texts, and
 * merges the live view with the record's into one span for `abierta` and `pendiente` to judge.
 */
#include "alarms/ExcursionNumerada.h"

#include <algorithm>

namespace tarnel {

std::string_view nombre_clase_excursion(ClaseExcursion clase) {
  switch (clase) {
    case ClaseExcursion::alta:
      return "alta";
    case ClaseExcursion::baja:
      return "baja";
    case ClaseExcursion::sensor:
      return "sensor";
  }
  return "alta";
}

std::optional<ClaseExcursion> clase_excursion_desde_nombre(std::string_view nombre) {
  // Searches through `nombre_clase_excursion`, so both directions share one set of names; an
  // unknown name gives none.
  for (const ClaseExcursion c : {ClaseExcursion::alta, ClaseExcursion::baja, ClaseExcursion::sensor}) {
    if (nombre_clase_excursion(c) == nombre) {
      return c;
    }
  }
  return std::nullopt;
}

ClaseExcursion clase_de(TipoExcursion tipo) {
  return tipo == TipoExcursion::alta ? ClaseExcursion::alta : ClaseExcursion::baja;
}

std::string_view nombre_origen_reconocimiento(OrigenReconocimiento origen) {
  return origen == OrigenReconocimiento::telegram ? "telegram" : "ventana";
}

TramoExcursion ExcursionNumerada::tramo() const {
  if (!en_vivo || !registro) {
    // With one view, that view is returned as it is; with neither, an empty span starting at 0
    // that counts as open.
    return en_vivo ? *en_vivo : registro.value_or(TramoExcursion{});
  }
  TramoExcursion t;
  t.inicio = std::min(en_vivo->inicio, registro->inicio);
  // Ends of 200 and 260 give 260; one missing end leaves the whole open.
  if (en_vivo->fin && registro->fin) {
    t.fin = std::max(*en_vivo->fin, *registro->fin);
  }
  switch (clase) {
    case ClaseExcursion::alta:
      t.extremo = std::max(en_vivo->extremo, registro->extremo);
      break;
    case ClaseExcursion::baja:
      t.extremo = std::min(en_vivo->extremo, registro->extremo);
      break;
    case ClaseExcursion::sensor:  // the first code of the run
      t.extremo = en_vivo->inicio <= registro->inicio ? en_vivo->extremo : registro->extremo;
      break;
  }
  return t;
}

}  // namespace tarnel

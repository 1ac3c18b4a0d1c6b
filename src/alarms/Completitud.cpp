/*
 * Counts in one walk over a device's stored samples how many of the expected positions are held,
 * collecting their times on the way, then looks for gaps between those times and puts the result
 * into a Spanish sentence.
 */
#include "alarms/Completitud.h"

#include <algorithm>
#include <vector>

#include "foundations/text.h"
#include "model/Dispositivo.h"

namespace tarnel {

namespace {

// "1 muestra", "2 muestras", "1.000 muestras".
std::string contar(std::int64_t n, const std::string& una, const std::string& varias) {
  return group_thousands(n) + " " + (n == 1 ? una : varias);
}

}  // namespace

std::string Completitud::texto() const {
  const std::int64_t faltan = std::max<std::int64_t>(0, esperadas - presentes);
  std::string t = faltan == 0 ? "Historial: completo (" + contar(esperadas, "muestra", "muestras") + ")"
                              : "Historial: faltan " + group_thousands(faltan) + " de " +
                                    contar(esperadas, "muestra", "muestras");
  if (huecos > 0) {
    t += ", " + contar(huecos, "hueco de tiempo", "huecos de tiempo");
  }
  return t;
}

Completitud completitud(const Dispositivo& dispositivo) {
  Completitud c;
  c.esperadas = std::max<std::int64_t>(0, dispositivo.configuracion.puntero_flash_ext_dato);
  std::vector<std::int64_t> horas;
  dispositivo.datos_tree.tree().for_each([&](std::int64_t posicion, const DatoT& dato) {
    // Marks count as held positions though they give no time below, and a sample outside the range
    // is not counted but its time still is used.
    if (posicion >= 0 && posicion < c.esperadas) {
      ++c.presentes;
    }
    if (!dato.es_marca() && dato.tiene_timestamp_usable()) {
      horas.push_back(dato.get_timestamp_efectivo());
    }
    return true;
  });
  std::vector<std::int64_t> pasos;
  for (std::size_t i = 1; i < horas.size(); ++i) {
    // Repeated or backward times give no step, as they would pull the median down.
    if (horas[i] > horas[i - 1]) {
      pasos.push_back(horas[i] - horas[i - 1]);
    }
  }
  if (pasos.empty()) {
    return c;
  }
  std::vector<std::int64_t> ordenados = pasos;
  // With an even count this is the upper middle one. Steps 60, 60, 60 and 300 give 60, so 300 is a
  // gap, while a step of exactly 120 would not be.
  const auto medio = ordenados.begin() + static_cast<std::ptrdiff_t>(ordenados.size() / 2);
  std::nth_element(ordenados.begin(), medio, ordenados.end());
  const std::int64_t habitual = *medio;
  c.huecos = std::count_if(pasos.begin(), pasos.end(), [&](std::int64_t p) { return p > 2 * habitual; });
  return c;
}

}  // namespace tarnel

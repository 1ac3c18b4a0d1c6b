/*
 * Adds up how long a device's samples lay above and below their limits within a period, and
 * formats the result. The samples are gathered from the device's tree, sorted by time and given
 * their covered time by cobertura_muestras; each covered time is then clipped to the period and
 * judged by the limits in force at the sample's own hour.
 */
#include "alarms/minutos_fuera.h"

#include <algorithm>
#include <vector>

#include "alarms/cobertura_muestras.h"
#include "foundations/readings.h"
#include "model/Dispositivo.h"

namespace tarnel {

MinutosFuera minutos_fuera(Dispositivo& dispositivo, const TramosUmbrales& reglas, std::int64_t desde,
                           std::int64_t hasta) {
  struct Punto {
    std::int64_t hora;
    std::int64_t temperatura;
  };
  // What an export takes, and diagnostic codes (they stand for their time, beyond nothing).
  std::vector<Punto> puntos;
  const auto reservada = dispositivo.datos_tree.posicion_primera_muestra_real();
  dispositivo.datos_tree.tree().for_each([&](std::int64_t posicion, const DatoT& d) {
    if (posicion != reservada && !d.es_marca() && d.tiene_timestamp_usable() &&
        (d.tiene_temperatura_exportable() || temperature_is_sensor_error(d.temperatura))) {
      puntos.push_back({d.get_timestamp_efectivo(), d.temperatura});
    }
    return true;
  });
  // cobertura_muestras takes steps between neighbours, so it needs time order; samples with equal
  // times keep the tree's order.
  std::stable_sort(puntos.begin(), puntos.end(), [](const Punto& a, const Punto& b) { return a.hora < b.hora; });
  std::vector<std::int64_t> horas;
  horas.reserve(puntos.size());
  for (const Punto& p : puntos) {
    horas.push_back(p.hora);
  }
  const std::vector<std::int64_t> cubre = cobertura_muestras(horas);
  MinutosFuera m;
  if (reglas.empty()) {
    return m;
  }
  for (std::size_t i = 0; i < puntos.size(); ++i) {
    const Punto& p = puntos[i];
    // A diagnostic code is no temperature to compare, but it had to be in the list above so that
    // the sample before it does not cover its time.
    if (temperature_is_sensor_error(p.temperatura)) {
      continue;
    }
    // Overlap of the sample's time with the period: a sample at 1000 covering 600 s, with desde
    // 1300 and hasta 5000, gives 1600 - 1300 = 300 s. Without overlap the difference is zero or
    // negative and becomes 0.
    const std::int64_t segundos = std::max<std::int64_t>(0, std::min(hasta, p.hora + cubre[i]) - std::max(desde, p.hora));
    if (segundos == 0) {
      continue;
    }
    const UmbralesExcursion u = reglas.en(p.hora).umbrales();
    if (p.temperatura > u.alta) {
      m.encima += static_cast<double>(segundos) / 60.0;
    } else if (p.temperatura < u.baja) {
      m.debajo += static_cast<double>(segundos) / 60.0;
    }
  }
  return m;
}

std::string texto_minutos_fuera(const std::string& periodo, const MinutosFuera& minutos) {
  // The cast drops the fraction, so 59.9 minutes reads "59".
  const auto entero = [](double v) { return std::to_string(static_cast<std::int64_t>(v)); };
  return "Fuera de rango en " + periodo + ": " + entero(minutos.encima) + " min por encima, " +
         entero(minutos.debajo) + " min por debajo";
}

}  // namespace tarnel

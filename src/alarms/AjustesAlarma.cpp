/*
 * Converts the hysteresis to raw units and checks alarm settings against their limits.
 */
#include "alarms/AjustesAlarma.h"

#include <cmath>

#include "foundations/readings.h"

namespace tarnel {

// 0.5 °C gives 64 raw units.
std::int64_t AjustesAlarma::histeresis_raw() const { return round_half_up(histeresis_c * 128.0); }

bool AjustesAlarma::es_valido() const {
  // Both ends are valid: 1440 passes, 1441 fails.
  const auto minutos_validos = [](int m) { return m >= 0 && m <= MINUTOS_MAXIMOS; };
  return minutos_validos(retardo_min) && minutos_validos(repetir_min) && minutos_validos(escalar_min) &&
         std::isfinite(histeresis_c) &&
         histeresis_c >= 0.0 && histeresis_c <= HISTERESIS_MAXIMA_C;
}

}  // namespace tarnel

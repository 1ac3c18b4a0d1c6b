#pragma once
// The time a device's record spent beyond its limits over a recent period, for
// the status lines: each sample judged by the limits in force when it was
// recorded, standing for the time the sample rule gives it (cobertura_muestras),
// counted where that time falls inside the period.

#include <cstdint>
#include <string>

#include "alarms/TramosUmbrales.h"

namespace tarnel {

class Dispositivo;

struct MinutosFuera {
  double encima = 0;
  double debajo = 0;
};

// [desde, hasta) of the device's samples (the start-up record left out, as everywhere); needs the
// device lock. No rules: nothing beyond.
MinutosFuera minutos_fuera(Dispositivo& dispositivo, const TramosUmbrales& reglas, std::int64_t desde,
                           std::int64_t hasta);

// "Fuera de rango en {periodo}: {a} min por encima, {b} min por debajo" (whole minutes).
std::string texto_minutos_fuera(const std::string& periodo, const MinutosFuera& minutos);

}  // namespace tarnel

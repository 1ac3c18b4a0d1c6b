#pragma once
// Samples and identifiers the tests build their devices from.

#include <cstdint>
#include <optional>

#include "foundations/Mac.h"
#include "foundations/readings.h"
#include "model/DatoT.h"

namespace tarnel::test {

inline Mac mac_n(std::uint8_t n) { return Mac({25, 3, 17, 0, 0, n}); }

// A sample with its derived numbers filled as a download fills them.
inline DatoT muestra(std::int32_t raw, std::int64_t tiempo, bool real,
                     std::optional<std::int32_t> humedad = std::nullopt) {
  DatoT d;
  d.temperatura = raw;
  d.temperatura_float = temperature_to_float(raw);
  d.timestamp = tiempo;
  d.timestamp_real = real;
  if (humedad) {
    d.humedad = *humedad;
    d.humedad_float = humedad_to_float(*humedad);
    d.tiene_humedad_flag = true;
  }
  return d;
}

// Position `posicion` of a long record a minute apart from `t0`: the temperature
// runs through 20–25 °C and the humidity through 40–60 %, as benchmarks need them.
inline DatoT muestra_de_registro(std::int64_t posicion, bool con_humedad, std::int64_t t0) {
  return muestra(static_cast<std::int32_t>(2560 + posicion % 640), t0 + 60 * posicion, true,
                 con_humedad ? std::optional(static_cast<std::int32_t>(4000 + posicion % 2000)) : std::nullopt);
}

}  // namespace tarnel::test

#include "audit/MuestraRecibida.h"

#include <cmath>

#include "foundations/readings.h"

namespace tarnel {

MuestraRecibida MuestraRecibida::de(std::int64_t posicion, const DatoT& dato) {
  MuestraRecibida m;
  m.posicion = posicion;
  m.timestamp = dato.timestamp;
  m.temperatura = dato.temperatura;
  m.humedad = dato.humedad;
  m.real = dato.timestamp_real;
  m.marca = dato.timestamp_marca_nuevo_periodo;
  m.derivada = numeros_derivados(dato.temperatura, dato.temperatura_float, dato.humedad, dato.humedad_float);
  return m;
}

bool numeros_derivados(std::int64_t temperatura_raw, double temperatura, std::int64_t humedad_raw, double humedad) {
  // A stored humidity of a logger without one is no number (NULL in the table).
  return temperatura == temperature_to_float(temperatura_raw) &&
         (std::isnan(humedad) || humedad == humedad_to_float(humedad_raw));
}

}  // namespace tarnel

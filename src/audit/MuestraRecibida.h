#pragma once
// One sample as the chain covers it: its position and the values the logger
// sent. What the program derives from them (numbers in °C and %, computed
// times) stays outside the hash; whether the stored numbers are the ones
// the raw values give is kept as one flag per block.

#include <cstdint>

#include "model/DatoT.h"

namespace tarnel {

struct MuestraRecibida {
  std::int64_t posicion = 0;
  std::int64_t timestamp = -1;
  std::int32_t temperatura = 0;
  std::int32_t humedad = 0;
  bool real = false;
  bool marca = false;
  // Its stored temperature and humidity numbers are those of its raw values.
  bool derivada = true;

  static MuestraRecibida de(std::int64_t posicion, const DatoT& dato);
  // The same received values at the same position (the flag aside).
  bool mismos_valores(const MuestraRecibida& otra) const {
    return posicion == otra.posicion && timestamp == otra.timestamp && temperatura == otra.temperatura &&
           humedad == otra.humedad && real == otra.real && marca == otra.marca;
  }
};

// True when `temperatura` and `humedad` (NaN: none stored) are the numbers of the raw values.
bool numeros_derivados(std::int64_t temperatura_raw, double temperatura, std::int64_t humedad_raw, double humedad);

}  // namespace tarnel

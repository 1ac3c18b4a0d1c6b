#pragma once
// The limits an excursion is judged by: both thresholds and the hysteresis
// that ends it, all raw (1/128 °C) as the device configuration holds them.

#include <cstdint>

#include "alarms/AjustesAlarma.h"

namespace tarnel {

class Configuracion;

struct UmbralesExcursion {
  std::int64_t alta = 0;
  std::int64_t baja = 0;
  std::int64_t histeresis = 0;

  static UmbralesExcursion de(const Configuracion& configuracion, const AjustesAlarma& ajustes);
  bool operator==(const UmbralesExcursion&) const = default;
};

}  // namespace tarnel

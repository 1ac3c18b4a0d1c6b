#pragma once
// How one device's alarms behave beyond its two thresholds. A device without
// stored settings has these defaults.

#include <cstdint>

namespace tarnel {

struct AjustesAlarma {
  static constexpr int MINUTOS_MAXIMOS = 1440;
  static constexpr double HISTERESIS_MAXIMA_C = 10.0;

  // Minutes an excursion must last before its first alarm; 0 sends at once.
  int retardo_min = 0;
  // Minutes between repeated alarms of one excursion; 0 repeats at every check-in.
  int repetir_min = 60;
  // Degrees back inside a threshold that end an excursion; 0 ends at the threshold itself.
  double histeresis_c = 0.5;
  // Minutes after its first message that an excursion nobody acknowledged
  // goes, once, to the escalation contacts; 0: never.
  int escalar_min = 0;

  // The hysteresis in raw units (1/128 °C), rounded half up.
  std::int64_t histeresis_raw() const;
  // Minutes and hysteresis within their ranges (a stored row may hold anything).
  bool es_valido() const;

  bool operator==(const AjustesAlarma&) const = default;
};

}  // namespace tarnel

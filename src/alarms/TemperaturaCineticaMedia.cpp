/*
 * Accumulates one Arrhenius factor per reading, so the mean needs only a sum and a count.
 */
#include "alarms/TemperaturaCineticaMedia.h"

#include <cmath>

namespace tarnel {

namespace {
constexpr double CERO_ABSOLUTO_C = -273.15;
}

void TemperaturaCineticaMedia::anadir(double grados_c) {
  _suma += std::exp(-DH_SOBRE_R_K / (grados_c - CERO_ABSOLUTO_C));
  ++_n;
}

std::optional<double> TemperaturaCineticaMedia::valor() const {
  if (_n == 0) {
    return std::nullopt;
  }
  // Above absolute zero each factor is below 1, so the logarithm is negative and the minus makes
  // the kelvin result positive.
  return DH_SOBRE_R_K / -std::log(_suma / static_cast<double>(_n)) + CERO_ABSOLUTO_C;
}

}  // namespace tarnel

#pragma once
// Mean kinetic temperature: the single temperature that would age a product as
// much as the readings did, by the Arrhenius law with ΔH = 83.144 kJ/mol
// (ΔH/R = 10,000 K). Readings weigh equally, so they should be evenly spaced.

#include <cstddef>
#include <optional>

namespace tarnel {

class TemperaturaCineticaMedia {
 public:
  static constexpr double DH_SOBRE_R_K = 10000.0;

  void anadir(double grados_c);
  std::size_t muestras() const { return _n; }
  // In °C; none without readings.
  std::optional<double> valor() const;

 private:
  double _suma = 0.0;  // of exp(−ΔH/(R·T)), T in kelvin
  std::size_t _n = 0;
};

}  // namespace tarnel

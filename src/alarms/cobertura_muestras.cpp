#include "alarms/cobertura_muestras.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace tarnel {

namespace {

// Steps on each side of a sample's own that make its usual interval.
constexpr std::ptrdiff_t VECINOS = 2;

}  // namespace

std::vector<std::int64_t> cobertura_muestras(std::span<const std::int64_t> horas) {
  const std::size_t n = horas.size();
  std::vector<std::int64_t> cubre(n, 0);
  if (n < 2) {
    return cubre;
  }
  std::vector<std::int64_t> pasos(n - 1);
  for (std::size_t k = 0; k + 1 < n; ++k) {
    pasos[k] = std::max<std::int64_t>(0, horas[k + 1] - horas[k]);
  }
  // The median of the steps around step k: the usual interval there.
  const auto habitual = [&](std::ptrdiff_t k) {
    const std::ptrdiff_t desde = std::max<std::ptrdiff_t>(0, k - VECINOS);
    const std::ptrdiff_t hasta = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(pasos.size()) - 1, k + VECINOS);
    std::array<std::int64_t, 2 * VECINOS + 1> ventana{};
    std::size_t c = 0;
    for (std::ptrdiff_t j = desde; j <= hasta; ++j) {
      ventana[c++] = pasos[static_cast<std::size_t>(j)];
    }
    const auto medio = ventana.begin() + static_cast<std::ptrdiff_t>(c / 2);
    std::nth_element(ventana.begin(), medio, ventana.begin() + static_cast<std::ptrdiff_t>(c));
    return *medio;
  };
  for (std::size_t k = 0; k + 1 < n; ++k) {
    cubre[k] = std::min(pasos[k], 2 * habitual(static_cast<std::ptrdiff_t>(k)));
  }
  cubre[n - 1] = habitual(static_cast<std::ptrdiff_t>(n) - 2);
  return cubre;
}

}  // namespace tarnel

#pragma once
// One run of samples beyond a device's alarm threshold.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnel {

enum class TipoExcursion { alta, baja };

// "alta" / "baja", as stored.
std::string_view nombre_tipo_excursion(TipoExcursion tipo);
std::optional<TipoExcursion> tipo_excursion_desde_nombre(std::string_view nombre);

struct Excursion {
  TipoExcursion tipo = TipoExcursion::alta;
  // Unix seconds of the first sample beyond the threshold.
  std::int64_t inicio = 0;
  // Unix seconds of the first sample back inside by the hysteresis; none while open.
  std::optional<std::int64_t> fin;
  // The raw temperature furthest beyond the threshold (highest for alta, lowest for baja).
  std::int64_t extremo = 0;
  // The threshold it went beyond, as it stood at its start; none for one
  // recorded before the alarms kept it.
  std::optional<std::int64_t> umbral = {};

  bool abierta() const { return !fin.has_value(); }
  // Seconds from start to end, or to `ahora` while open.
  std::int64_t duracion_s(std::int64_t ahora) const { return fin.value_or(ahora) - inicio; }

  bool operator==(const Excursion&) const = default;
};

}  // namespace tarnel

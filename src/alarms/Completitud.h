#pragma once
// How complete a logger's record is: the samples held against the positions the
// logger reports written (0 … data pointer − 1), and the gaps in time (two
// consecutive samples further apart than twice the logger's usual interval,
// the median step between its samples).

#include <cstdint>
#include <string>

namespace tarnel {

class Dispositivo;

struct Completitud {
  std::int64_t esperadas = 0;
  std::int64_t presentes = 0;
  std::int64_t huecos = 0;

  // "Historial: completo ({n} muestras)" or "Historial: faltan {k} de {n} muestras",
  // then ", {g} huecos de tiempo" when there are any; counts grouped as "150.000".
  std::string texto() const;
  bool operator==(const Completitud&) const = default;
};

// Needs the device lock.
Completitud completitud(const Dispositivo& dispositivo);

}  // namespace tarnel

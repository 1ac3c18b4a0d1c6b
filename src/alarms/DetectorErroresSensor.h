#pragma once
// Finds the runs of sensor diagnostic codes in a device's samples: a run
// starts at the first code and ends at the first valid reading after it (its
// time is the run's end), as an excursion ends at the first sample back
// inside. Fed in time order, block by block like the excursion detector.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "alarms/DetectorExcursiones.h"

namespace tarnel {

struct RachaErrores {
  std::int64_t inicio = 0;           // Unix seconds of the first code
  std::optional<std::int64_t> fin;   // of the first valid reading after it; none while it lasts
  std::int64_t codigo = 0;           // the first code of the run
  std::int64_t muestras = 0;         // codes in it

  bool abierta() const { return !fin.has_value(); }
  bool operator==(const RachaErrores&) const = default;
};

class DetectorErroresSensor {
 public:
  explicit DetectorErroresSensor(std::optional<RachaErrores> abierta = std::nullopt) : _abierta(abierta) {}

  // The runs the samples closed, oldest first.
  std::vector<RachaErrores> anadir(std::span<const MuestraTemperatura> muestras);
  const std::optional<RachaErrores>& abierta() const { return _abierta; }

 private:
  std::optional<RachaErrores> _abierta;
};

// Every run of a record, the last one still open when the record ends in codes.
std::vector<RachaErrores> detectar_errores_sensor(std::span<const MuestraTemperatura> muestras);

}  // namespace tarnel

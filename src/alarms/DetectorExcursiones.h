#pragma once
// Finds excursions in a device's samples.
//
// Feed it the repaired samples (as an export writes them) in time order. A
// sample starts an excursion when its raw temperature is strictly above the
// high threshold (or strictly below the low one), as the live alarm test is.
// The excursion goes on until the first sample back inside by the hysteresis:
// at or below `alta - histeresis` (at or above `baja + histeresis`), so a
// reading that wavers around a threshold is one excursion, not one per
// crossing. Sensor diagnostic codes are skipped: they neither start nor end a
// run. The sample that ends a high excursion may start a low one, and the other
// way round.
//
// It keeps the open run between calls, so samples can be fed block by block as
// they are stored; `detectar_excursiones` runs it once over a whole record.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "alarms/Excursion.h"
#include "alarms/TramosUmbrales.h"
#include "alarms/UmbralesExcursion.h"

namespace tarnel {

struct MuestraTemperatura {
  std::int64_t hora = 0;         // Unix seconds
  std::int64_t temperatura = 0;  // raw, 1/128 °C, or a sensor diagnostic code
};

class DatoT;

// The time and raw temperature of a stored sample; none for a new-period mark
// or a sample without a usable time.
std::optional<MuestraTemperatura> muestra_temperatura(const DatoT& dato);

class DetectorExcursiones {
 public:
  explicit DetectorExcursiones(UmbralesExcursion umbrales, std::optional<Excursion> abierta = std::nullopt)
      : _umbrales(umbrales), _abierta(abierta) {}
  // Each sample judged by the rules in force at its time (`tramos` not empty).
  explicit DetectorExcursiones(TramosUmbrales tramos, std::optional<Excursion> abierta = std::nullopt);

  // Feeds one sample; returns the excursion it closed, if any.
  std::optional<Excursion> anadir(const MuestraTemperatura& muestra);
  // Feeds samples in time order; returns the excursions they closed, oldest first.
  std::vector<Excursion> anadir(std::span<const MuestraTemperatura> muestras);

  const std::optional<Excursion>& abierta() const { return _abierta; }
  // The fixed limits, or the latest ones of the rules over time.
  const UmbralesExcursion& umbrales() const { return _umbrales; }

 private:
  UmbralesExcursion _umbrales;
  std::optional<TramosUmbrales> _tramos;
  TramoEnCurso _en_curso;
  std::optional<Excursion> _abierta;
};

// Every excursion of a record in time order, the last one still open when the
// record ends beyond a threshold.
std::vector<Excursion> detectar_excursiones(std::span<const MuestraTemperatura> muestras,
                                            const UmbralesExcursion& umbrales);
std::vector<Excursion> detectar_excursiones(std::span<const MuestraTemperatura> muestras,
                                            const TramosUmbrales& tramos);

}  // namespace tarnel

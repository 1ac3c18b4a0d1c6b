/*
 * Groups consecutive sensor codes into runs, keeping the open run in the detector so that it can
 * continue in the next block of samples.
 */
#include "alarms/DetectorErroresSensor.h"

#include "foundations/readings.h"

namespace tarnel {

std::vector<RachaErrores> DetectorErroresSensor::anadir(std::span<const MuestraTemperatura> muestras) {
  std::vector<RachaErrores> cerradas;
  for (const MuestraTemperatura& m : muestras) {
    if (temperature_is_sensor_error(m.temperatura)) {
      if (!_abierta) {
        _abierta = RachaErrores{m.hora, std::nullopt, m.temperatura, 0};
      }
      // The first code counts here too, since the run is opened with 0.
      ++_abierta->muestras;
    } else if (_abierta) {
      _abierta->fin = m.hora;
      cerradas.push_back(*_abierta);
      _abierta.reset();
    }
  }
  return cerradas;
}

std::vector<RachaErrores> detectar_errores_sensor(std::span<const MuestraTemperatura> muestras) {
  DetectorErroresSensor detector;
  std::vector<RachaErrores> todas = detector.anadir(muestras);
  // anadir returns closed runs only, so one that lasts to the end is added here.
  if (detector.abierta()) {
    todas.push_back(*detector.abierta());
  }
  return todas;
}

}  // namespace tarnel

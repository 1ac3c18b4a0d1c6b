/*
 * Turns temperature samples into excursions with a small state machine whose only running state is
 * the open excursion and the place in the rules over time. Each sample either extends the open
 * excursion, closes it, opens one, or does nothing. The block version and detectar_excursiones
 * both go through the single-sample anadir, so the rules live there alone.
 */
#include "alarms/DetectorExcursiones.h"

#include <algorithm>

#include "foundations/readings.h"
#include "model/DatoT.h"

namespace tarnel {

// `_umbrales` is declared before `_tramos`, so it is read from the parameter before that is moved
// away; swapping the members would break this.
DetectorExcursiones::DetectorExcursiones(TramosUmbrales tramos, std::optional<Excursion> abierta)
    : _umbrales(tramos.todos().back().umbrales()), _tramos(std::move(tramos)), _abierta(abierta) {}

std::optional<MuestraTemperatura> muestra_temperatura(const DatoT& dato) {
  if (dato.es_marca() || !dato.tiene_timestamp_usable()) {
    return std::nullopt;
  }
  return MuestraTemperatura{dato.get_timestamp_efectivo(), dato.temperatura};
}

std::optional<Excursion> DetectorExcursiones::anadir(const MuestraTemperatura& muestra) {
  const std::int64_t t = muestra.temperatura;
  if (temperature_is_sensor_error(t)) {
    return std::nullopt;
  }
  const UmbralesExcursion& u = _tramos ? _en_curso.en(*_tramos, muestra.hora).umbrales() : _umbrales;
  std::optional<Excursion> cerrada;
  if (_abierta) {
    Excursion& e = *_abierta;
    // Uses the limits in force at this sample, not those the excursion opened under. With `alta`
    // 1024 and `histeresis` 64, a reading of 1000 keeps it open and 960 ends it.
    const bool dentro = e.tipo == TipoExcursion::alta ? t <= u.alta - u.histeresis : t >= u.baja + u.histeresis;
    if (!dentro) {
      e.extremo = e.tipo == TipoExcursion::alta ? std::max(e.extremo, t) : std::min(e.extremo, t);
      return std::nullopt;
    }
    e.fin = muestra.hora;
    cerrada = e;
    _abierta.reset();
  }
  if (t > u.alta) {
    _abierta = Excursion{TipoExcursion::alta, muestra.hora, std::nullopt, t, u.alta};
  } else if (t < u.baja) {
    _abierta = Excursion{TipoExcursion::baja, muestra.hora, std::nullopt, t, u.baja};
  }
  return cerrada;
}

std::vector<Excursion> DetectorExcursiones::anadir(std::span<const MuestraTemperatura> muestras) {
  std::vector<Excursion> cerradas;
  for (const MuestraTemperatura& m : muestras) {
    if (auto e = anadir(m)) {
      cerradas.push_back(*e);
    }
  }
  return cerradas;
}

std::vector<Excursion> detectar_excursiones(std::span<const MuestraTemperatura> muestras,
                                            const UmbralesExcursion& umbrales) {
  DetectorExcursiones detector(umbrales);
  std::vector<Excursion> todas = detector.anadir(muestras);
  if (detector.abierta()) {
    todas.push_back(*detector.abierta());
  }
  return todas;
}

}  // namespace tarnel

namespace tarnel {

std::vector<Excursion> detectar_excursiones(std::span<const MuestraTemperatura> muestras,
                                            const TramosUmbrales& tramos) {
  DetectorExcursiones detector(tramos);
  std::vector<Excursion> todas = detector.anadir(muestras);
  if (detector.abierta()) {
    todas.push_back(*detector.abierta());
  }
  return todas;
}

}  // namespace tarnel

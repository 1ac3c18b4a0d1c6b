/*
 * Keeps a device's rules as a list of changes sorted by time and finds those that held at a moment
 * or during a span. The constructor sets the order that the binary search in en relies on, and
 * TramoEnCurso remembers the span of its last answer to avoid repeating that search. All the
 * look-ups treat the first rules as holding for any earlier time too.
 */
#include "alarms/TramosUmbrales.h"

#include <algorithm>
#include <limits>

#include "foundations/readings.h"
#include "model/Configuracion.h"

namespace tarnel {

UmbralesExcursion UmbralesExcursion::de(const Configuracion& configuracion, const AjustesAlarma& ajustes) {
  return {configuracion.umbral_alarma_temp_alta, configuracion.umbral_alarma_temp_baja, ajustes.histeresis_raw()};
}

std::string UmbralesVigentes::texto() const {
  return temperature_to_string(alta) + " / " + temperature_to_string(baja) + " (histéresis " +
         temperature_to_string(ajustes.histeresis_raw()) + ")";
}

TramosUmbrales::TramosUmbrales(std::vector<UmbralesVigentes> tramos) {
  // The sort is stable so that changes with the same second keep the order they were given in,
  // which decides the one that holds.
  std::stable_sort(tramos.begin(), tramos.end(),
                   [](const UmbralesVigentes& a, const UmbralesVigentes& b) { return a.desde < b.desde; });
  for (UmbralesVigentes& t : tramos) {
    if (!_tramos.empty() && _tramos.back().desde == t.desde) {
      _tramos.back() = t;  // two changes in one second: the later holds
    } else if (_tramos.empty() || !_tramos.back().mismas_reglas(t)) {
      _tramos.push_back(t);
    }
  }
}

const UmbralesVigentes& TramosUmbrales::en(std::int64_t t) const {
  // Finds the first change after `t` and steps back one: with changes at 0, 100 and 200, t = 100
  // gives the one at 100.
  const auto siguiente = std::upper_bound(_tramos.begin(), _tramos.end(), t,
                                          [](std::int64_t v, const UmbralesVigentes& u) { return v < u.desde; });
  return siguiente == _tramos.begin() ? _tramos.front() : *(siguiente - 1);
}

const UmbralesVigentes& TramoEnCurso::en(const TramosUmbrales& reglas, std::int64_t t) {
  const std::vector<UmbralesVigentes>& todos = reglas.todos();
  // Both bounds start at 0, an empty span, so the first call always searches.
  if (t < desde_ || t >= hasta_) {
    indice_ = static_cast<std::size_t>(&reglas.en(t) - todos.data());
    // The first hold before any change too.
    desde_ = indice_ == 0 ? std::numeric_limits<std::int64_t>::min() : todos[indice_].desde;
    hasta_ = indice_ + 1 < todos.size() ? todos[indice_ + 1].desde : std::numeric_limits<std::int64_t>::max();
  }
  return todos[indice_];
}

std::vector<UmbralesVigentes> TramosUmbrales::entre(std::int64_t desde, std::int64_t hasta) const {
  std::vector<UmbralesVigentes> out;
  for (std::size_t i = 0; i < _tramos.size(); ++i) {
    const std::int64_t fin = i + 1 < _tramos.size() ? _tramos[i + 1].desde : std::numeric_limits<std::int64_t>::max();
    const std::int64_t inicio = i == 0 ? std::numeric_limits<std::int64_t>::min() : _tramos[i].desde;
    // Both ends are half-open: with changes at 0, 100 and 200, entre(100, 200) gives only the one
    // at 100.
    if (inicio < hasta && fin > desde) {
      out.push_back(_tramos[i]);
    }
  }
  return out;
}

}  // namespace tarnel

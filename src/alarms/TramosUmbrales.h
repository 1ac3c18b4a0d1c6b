#pragma once
// A device's alarm rules over time: each change of its limits and alarm
// settings with the moment from which it holds, so that a sample is judged by
// the rules in force when it was recorded.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "alarms/AjustesAlarma.h"
#include "alarms/UmbralesExcursion.h"

namespace tarnel {

// The rules in force from `desde` until the next change.
struct UmbralesVigentes {
  std::int64_t desde = 0;  // Unix seconds; 0: from the start of the record
  std::int64_t alta = 0;   // raw, 1/128 °C
  std::int64_t baja = 0;
  AjustesAlarma ajustes;

  UmbralesExcursion umbrales() const { return {alta, baja, ajustes.histeresis_raw()}; }
  // Everything but the time.
  bool mismas_reglas(const UmbralesVigentes& otras) const {
    return alta == otras.alta && baja == otras.baja && ajustes == otras.ajustes;
  }
  // "8.0ºC / 2.0ºC (histéresis 0.5ºC)".
  std::string texto() const;
  bool operator==(const UmbralesVigentes&) const = default;
};

// The rules over time, oldest first; each holds until the next one's `desde`.
class TramosUmbrales {
 public:
  TramosUmbrales() = default;
  // Sorted by time; a change that repeats the rules before it is dropped.
  explicit TramosUmbrales(std::vector<UmbralesVigentes> tramos);

  bool empty() const { return _tramos.empty(); }
  const std::vector<UmbralesVigentes>& todos() const { return _tramos; }
  // In force at `t` (the first ones before any change); needs !empty().
  const UmbralesVigentes& en(std::int64_t t) const;
  // Those in force at some moment of [desde, hasta), oldest first.
  std::vector<UmbralesVigentes> entre(std::int64_t desde, std::int64_t hasta) const;

 private:
  std::vector<UmbralesVigentes> _tramos;
};

// The rules in force at times that mostly increase, as a record's samples ask
// for them: looked up again only when a time leaves the span found last. It
// keeps an index, not a reference, so it can sit beside the rules it is asked
// about (and be copied with them); ask it always about the same rules.
class TramoEnCurso {
 public:
  // As reglas.en(t); needs !reglas.empty().
  const UmbralesVigentes& en(const TramosUmbrales& reglas, std::int64_t t);

 private:
  std::size_t indice_ = 0;
  std::int64_t desde_ = 0;  // [desde_, hasta_): empty until the first look-up
  std::int64_t hasta_ = 0;
};

}  // namespace tarnel

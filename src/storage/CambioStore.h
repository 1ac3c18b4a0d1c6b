#pragma once
// What a store operation changed, for observers set while wiring (a publisher
// that mirrors the store elsewhere). Observers run under the store lock, right
// after the change is committed: they only record it and wake their own
// thread, and never call back into the store.

#include <cstdint>
#include <functional>
#include <optional>

#include "foundations/Mac.h"

namespace tarnel {

struct CambioStore {
  enum class Tipo {
    dispositivo,  // its metadata written (name, thresholds, last reading, check-in)
    muestras,     // added, or samples stored; `desde` is the lowest position a block wrote
    muestras_borradas,
    eliminado,
    reasignado,  // `anterior` became `mac`
  };
  Tipo tipo;
  Mac mac;
  std::optional<std::int64_t> desde;
  std::optional<Mac> anterior;
};

using ObservadorStore = std::function<void(const CambioStore&)>;

}  // namespace tarnel

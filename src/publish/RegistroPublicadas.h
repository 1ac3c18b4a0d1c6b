#pragma once
// Per device, the highest position whose batch the broker acknowledged, in the
// store's database ("mqtt_publicadas"; -1: none yet). The store lowers a mark
// itself when it writes samples below it and clears it with the device or its
// samples, so the publisher writes a mark only over the value it last saw.
//
// Every call takes the store lock for one short statement on its own
// connection, never across anything else.

#include <cstdint>
#include <optional>

#include "foundations/Mac.h"
#include "storage/MapaStore.h"

namespace tarnel {

class RegistroPublicadas {
 public:
  explicit RegistroPublicadas(MapaStore& store) : store_(store) {}

  // The stored mark of a device the store holds, creating it at -1 when
  // missing; nothing for a device the store no longer holds.
  std::optional<std::int64_t> leer(const Mac& mac);
  // Writes `nueva` only when the mark still is `vista`; false when it has
  // moved meanwhile (samples stored below it, the device or its samples gone).
  bool avanzar(const Mac& mac, std::int64_t vista, std::int64_t nueva);

 private:
  MapaStore& store_;
};

}  // namespace tarnel

#pragma once
// The last pages accepted from each logger, so that a V1 page the logger sends
// again (its answer to an earlier request, late or repeated) is recognised
// byte for byte instead of being stored at the position now requested.
// Guarded by the SerialManager's _sync_lock.

#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>
#include <utility>

#include "foundations/Mac.h"
#include "foundations/byte_helpers.h"

namespace tarnel {

class PaginasRecientes {
 public:
  // Appends (first position, a copy of the sample bytes), dropping the oldest beyond
  // PAGINAS_RECIENTES_COMPARAR.
  void recordar(const Mac& mac, std::int64_t posicion, ByteView pagina);
  // First position of the oldest remembered page equal to `pagina`, or nothing.
  std::optional<std::int64_t> buscar_duplicada(const Mac& mac, ByteView pagina) const;
  // A duplicate about to be discarded while `esperada` is requested: true when
  // the same page was discarded for the same position just before (the logger
  // answers the repeated request with it again), otherwise remembers it.
  bool descartada_otra_vez(const Mac& mac, std::int64_t esperada, ByteView pagina);
  void olvidar(const Mac& mac);

 private:
  std::unordered_map<std::uint64_t, std::deque<std::pair<std::int64_t, Bytes>>> _paginas_recientes;
  // Per logger, the last duplicate discarded and the position requested then.
  std::unordered_map<std::uint64_t, std::pair<std::int64_t, Bytes>> _ultima_descartada;
};

}  // namespace tarnel

#pragma once
// The fragments of the fast batch awaited, accepted so far: their sample bytes
// in fragment order, the index of the next fragment expected (also the number
// accepted) and the samples they hold. Guarded by the SerialManager's _sync_lock.

#include <cstdint>

#include "foundations/byte_helpers.h"

namespace tarnel {

class AcumuladorLoteRapido {
 public:
  Bytes _datos_lote_rapido;
  int _siguiente_paquete_lote = 0;
  std::int64_t _muestras_lote_recibidas = 0;

  // Appends one fragment of `muestras` samples.
  void agregar(ByteView bytes_muestras, int muestras);
  void descartar();
};

}  // namespace tarnel

/*
 * Keeps bytes, fragment index and sample count in step; agregar checks neither order nor size, so
 * callers pass fragments in sequence.
 */
#include "sync/AcumuladorLoteRapido.h"

namespace tarnel {

void AcumuladorLoteRapido::agregar(ByteView bytes_muestras, int muestras) {
  _datos_lote_rapido.insert(_datos_lote_rapido.end(), bytes_muestras.begin(), bytes_muestras.end());
  _muestras_lote_recibidas += muestras;
  ++_siguiente_paquete_lote;
}

void AcumuladorLoteRapido::descartar() {
  _datos_lote_rapido.clear();
  _siguiente_paquete_lote = 0;
  _muestras_lote_recibidas = 0;
}

}  // namespace tarnel

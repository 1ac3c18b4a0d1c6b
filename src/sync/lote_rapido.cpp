/*
 * Sizes, numbers and checks fast batches without keeping state, so the caller holds the counter
 * between batches.
 */
#include "sync/lote_rapido.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "foundations/constants.h"

namespace tarnel {

int cantidad_paquetes_lote_rapido() {
  return std::max(1, std::min(MAX_PAQUETES_POR_LOTE_RAPIDO, PAQUETES_POR_LOTE_RAPIDO));
}

int capacidad_lote_rapido(const Configuracion& configuracion) {
  const int medida = configuracion.es_dispositivo_temp_hum() ? TAM_DATO_TEMP_HUM : TAM_DATO_TEMPERATURA;
  const int fijo = 7 + medida + 1 + TAM_CABECERA_PAQUETE_RAPIDO;
  // The division drops a partial record; the max below keeps one position per packet, so the
  // capacity is never 0.
  const int por_fragmento = (MAX_PAYLOAD_RFSTAR - fijo) / configuracion.get_tamano_bloque_memoria();
  return cantidad_paquetes_lote_rapido() * std::max(1, por_fragmento);
}

// 254 gives 255, then 255 % 255 + 1 gives 1. The session uses 0 for no batch.
int siguiente_identificador_lote(int contador) { return (contador % 255) + 1; }

std::uint32_t crc32_lote(ByteView bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most uInt bytes per call.
  while (!bytes.empty()) {
    const std::size_t n = std::min<std::size_t>(bytes.size(), std::numeric_limits<uInt>::max());
    // Feeding the previous value back makes the pieces equal one call over all bytes.
    crc = crc32(crc, bytes.data(), static_cast<uInt>(n));
    bytes = bytes.subspan(n);
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace tarnel

#pragma once
// Rules of the fast batch protocol that depend on nothing but their arguments.

#include <cstdint>

#include "foundations/byte_helpers.h"
#include "model/Configuracion.h"

namespace tarnel {

// Fragments asked for in one batch: PAQUETES_POR_LOTE_RAPIDO kept within 1..255.
int cantidad_paquetes_lote_rapido();
// Positions a full batch holds for the logger: 234 for a temperature logger,
// 174 for a temperature-and-humidity logger (full fragments fit in 248 bytes).
int capacidad_lote_rapido(const Configuracion& configuracion);
// The identifier after `contador`: 1, 2, ..., 255, 1, ... (never 0).
int siguiente_identificador_lote(int contador);
// Standard CRC-32 (IEEE 802.3, as in zip and PNG) of the batch's sample bytes.
std::uint32_t crc32_lote(ByteView bytes);

}  // namespace tarnel

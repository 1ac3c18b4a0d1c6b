#pragma once
// The five packets the program sends to a logger, byte for byte: command code,
// the logger's 6 identifier bytes, the command's fields (little-endian) and
// the XOR checksum of everything before it. The receiver frame is added by
// the connection, which also appends the checksum again from the command and
// the fields, so `campos_de` hands it the middle part.

#include <cstdint>

#include "foundations/Mac.h"
#include "foundations/byte_helpers.h"
#include "model/Configuracion.h"

namespace tarnel {

// 129: the current Unix time, 12 bytes.
Bytes paquete_timestamp(const Mac& mac, std::int64_t unix_segundos);
// 128: the stored configuration record, 44 bytes.
Bytes paquete_configuracion(const Mac& mac, const Configuracion& configuracion);
// 131: erase the flash, 20 bytes (12 zero bytes of fields).
Bytes paquete_borrar_flash(const Mac& mac);
// 130: one page from flash position `ptr`, 12 bytes.
Bytes paquete_solicitud_datos(const Mac& mac, std::int64_t ptr);
// 132: a fast batch from `ptr` up to `fin` (exclusive), 18 bytes.
Bytes paquete_solicitud_lote_rapido(const Mac& mac, std::int64_t ptr, std::int64_t fin, int identificador,
                                    int paquetes);

// The fields of a built packet: everything between the command byte and the checksum.
ByteView campos_de(const Bytes& paquete);

}  // namespace tarnel

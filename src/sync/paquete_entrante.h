#pragma once
// What every logger packet carries in front of its data area, and how long its
// live measurement is. A packet is: command, 6-byte identifier, temperature
// (2 bytes), humidity (2 more bytes when the measurement is 4 long), data area,
// XOR checksum.

#include <cstdint>
#include <optional>

#include "foundations/Mac.h"
#include "foundations/byte_helpers.h"
#include "model/Configuracion.h"

namespace tarnel {

// The shortest packet accepted: command, identifier, temperature, checksum.
inline constexpr std::size_t LONGITUD_MINIMA_PAQUETE = 10;

struct CabeceraPaquete {
  int comando = 0;
  Mac mac;
  std::int64_t temperatura = 0;  // raw, 1/128 °C
};

// The header of a packet that is long enough and whose checksum holds; nothing otherwise.
std::optional<CabeceraPaquete> leer_cabecera(ByteView paquete);

// 4 when the stored configuration (null when the logger is not stored) is a
// temperature-and-humidity device, or when a configuration packet of at least
// 48 bytes declares type 2 in the record at offset 11; otherwise 2.
int bytes_medida_cabecera(ByteView paquete, int comando, const Configuracion* almacenada);

// The "tipo" text of the session lines for the six commands handled; nothing for any other code.
std::optional<const char*> tipo_de_comando(int comando);

}  // namespace tarnel

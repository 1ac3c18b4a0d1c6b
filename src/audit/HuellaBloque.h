#pragma once
// The hash of one link of a device's chain: SHA-256 over, in this order,
//   the previous link's hash (32 bytes; zeros for the first link),
//   the identifier (its 6 bytes as they travel),
//   the range's first and last position (signed 64-bit little-endian each;
//     -1 and -1 for a link that says every sample of the device is gone),
//   per sample in position order, 21 bytes: position (signed 32-bit), raw
//     temperature (signed 32-bit), raw humidity (signed 32-bit), raw time
//     (signed 64-bit), one byte of flags (1: real-time, 2: period mark),
//   one byte: 1 when every sample's stored numbers are those of its raw values.
// Beside it, a locator that is not part of the hash: a 32-bit FNV-1a of each
// sample's 21 bytes (with its position before it when the block has gaps),
// so that a check names the sample that no longer matches.

#include <cstdint>
#include <vector>

#include "audit/MuestraRecibida.h"
#include "audit/Sha256.h"
#include "foundations/Mac.h"

namespace tarnel {

class HuellaBloque {
 public:
  HuellaBloque(const Resumen& anterior, const Mac& mac, std::int64_t desde, std::int64_t hasta);

  // In ascending position order, each inside the range.
  void anadir(const MuestraRecibida& muestra);

  struct Resultado {
    Resumen hash{};
    std::vector<std::uint8_t> huellas;
    std::int64_t muestras = 0;
    bool derivadas = true;
  };
  Resultado terminar();

  // The locator's entry of one sample.
  static std::uint32_t crc(const MuestraRecibida& muestra);

 private:
  void vaciar();

  Sha256 sha_;
  std::vector<std::uint8_t> pendiente_;
  // The locator as it grows: CRCs alone while the positions run on from
  // `desde_` without a gap, position and CRC of each sample after the first gap.
  std::vector<std::uint8_t> huellas_;
  std::int64_t muestras_ = 0;
  bool denso_ = true;
  std::int64_t desde_;
  std::int64_t hasta_;
  bool derivadas_ = true;
};

// What a stored locator says about the samples of a block, in order.
struct EntradaLocalizador {
  std::int64_t posicion = 0;
  std::uint32_t crc = 0;
};
// Empty when the locator does not fit the range and count.
std::vector<EntradaLocalizador> leer_localizador(const std::vector<std::uint8_t>& huellas, std::int64_t desde,
                                                 std::int64_t hasta, std::int64_t muestras);

}  // namespace tarnel

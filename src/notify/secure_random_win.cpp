/*
 * Fills a buffer in one call to the Windows system generator, or throws.
 */
#include "notify/secure_random.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <stdexcept>

namespace tarnel {

void secure_random_bytes(std::span<std::uint8_t> destino) {
  if (destino.empty()) {
    return;
  }
  // The flag picks the generator, and requires the null algorithm handle.
  const NTSTATUS estado = BCryptGenRandom(nullptr, destino.data(), static_cast<ULONG>(destino.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  // Failing NTSTATUS values are negative.
  if (estado < 0) {
    throw std::runtime_error("No se pudieron obtener bytes aleatorios del sistema.");
  }
}

}  // namespace tarnel

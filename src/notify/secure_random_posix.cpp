/*
 * Fills a buffer from getrandom on Linux and from std::random_device elsewhere; an empty buffer
 * asks for nothing.
 */
#include "notify/secure_random.h"

#include <cerrno>
#include <stdexcept>

#if defined(__linux__)
#include <sys/random.h>
#else
#include <random>
#endif

namespace tarnel {

void secure_random_bytes(std::span<std::uint8_t> destino) {
#if defined(__linux__)
  std::size_t hecho = 0;
  while (hecho < destino.size()) {
    // May deliver less than asked, so each turn continues after the bytes already obtained. An
    // interruption by a signal is retried, not reported.
    const ssize_t n = getrandom(destino.data() + hecho, destino.size() - hecho, 0);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw std::runtime_error("No se pudieron obtener bytes aleatorios del sistema.");
    }
    hecho += static_cast<std::size_t>(n);
  }
#else
  // libstdc++ and libc++ back std::random_device with the system's source.
  std::random_device fuente;
  for (auto& byte : destino) {
    byte = static_cast<std::uint8_t>(fuente());
  }
#endif
}

}  // namespace tarnel

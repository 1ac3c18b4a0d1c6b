/*
 * Hashes a file's bytes in 64 KiB pieces, so that its size does not decide the memory used.
 */
#include "audit/resumen_fichero.h"

#include <fstream>
#include <stdexcept>
#include <vector>

#include "foundations/folders.h"

namespace tarnel {

Resumen sha256_fichero(const std::filesystem::path& ruta) {
  std::ifstream in(ruta, std::ios::binary);
  if (!in) {
    throw std::runtime_error("No se pudo leer " + path_text(ruta) + " para su resumen SHA-256");
  }
  Sha256 h;
  std::vector<std::uint8_t> tramo(1 << 16);
  while (in) {
    in.read(reinterpret_cast<char*>(tramo.data()), static_cast<std::streamsize>(tramo.size()));
    // The last read usually comes up short and ends the loop; gcount() still gives the bytes it
    // delivered, zero included.
    h.anadir(std::span<const std::uint8_t>(tramo.data(), static_cast<std::size_t>(in.gcount())));
  }
  // Reaching the end also sets failbit, so only badbit tells a real read error.
  if (in.bad()) {
    throw std::runtime_error("No se pudo leer " + path_text(ruta) + " para su resumen SHA-256");
  }
  return h.terminar();
}

}  // namespace tarnel

#include "foundations/lectura_fichero.h"

#include <fstream>
#include <iterator>

namespace tarnel {

std::optional<std::string> leer_fichero(const std::filesystem::path& ruta) {
  std::ifstream in(ruta, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  // The iterators read the buffer directly: the stream's state stays as the
  // opening left it, and a failing read throws from the buffer.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tarnel

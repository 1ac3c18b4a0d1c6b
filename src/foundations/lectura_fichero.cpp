#include "foundations/lectura_fichero.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>

#include "foundations/folders.h"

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

int profundidad_json(std::string_view texto) {
  int profundidad = 0;
  int maxima = 0;
  bool en_texto = false;
  bool escapado = false;
  for (const char c : texto) {
    if (en_texto) {
      if (escapado) {
        escapado = false;
      } else if (c == '\\') {
        escapado = true;
      } else if (c == '"') {
        en_texto = false;
      }
    } else if (c == '"') {
      en_texto = true;
    } else if (c == '[' || c == '{') {
      maxima = std::max(maxima, ++profundidad);
    } else if ((c == ']' || c == '}') && profundidad > 0) {
      --profundidad;
    }
  }
  return maxima;
}

std::optional<std::string> leer_json_ajustes(const std::filesystem::path& ruta) {
  std::ifstream in(ruta, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  // Read in pieces up to one byte past the limit: the size the file system
  // reports is not trusted (a device or a pipe by that name has none).
  std::string texto;
  std::array<char, 65536> trozo{};
  while (in) {
    in.read(trozo.data(), static_cast<std::streamsize>(trozo.size()));
    texto.append(trozo.data(), static_cast<std::size_t>(in.gcount()));
    if (texto.size() > LIMITE_FICHERO_AJUSTES) {
      throw FicheroRechazado("ocupa más de 1 MB; no parece un fichero de ajustes y no se lee");
    }
  }
  if (in.bad()) {
    // As leer_fichero: a folder by that name opens and fails at the first read.
    throw std::ios_base::failure("no se puede leer " + path_text(ruta));
  }
  if (profundidad_json(texto) > PROFUNDIDAD_MAXIMA_JSON_AJUSTES) {
    throw FicheroRechazado("anida más de " + std::to_string(PROFUNDIDAD_MAXIMA_JSON_AJUSTES) +
                           " niveles; no parece un fichero de ajustes y no se lee");
  }
  return texto;
}

}  // namespace tarnel

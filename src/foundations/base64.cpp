/*
 * Encodes bytes as Base64 by packing three into a 24-bit number and cutting that into four 6-bit
 * alphabet indexes; the line form cuts the finished text, so padding appears only at the very end.
 */
#include "foundations/base64.h"

#include <cstdint>

namespace tarnel {

std::string base64(std::string_view bytes) {
  constexpr std::string_view alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string salida;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  salida.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Through unsigned char, because a negative char would sign-extend over the other bytes.
    const std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                            static_cast<unsigned char>(bytes[i + 2]);
    salida += alfabeto[v >> 18 & 63];
    salida += alfabeto[v >> 12 & 63];
    salida += alfabeto[v >> 6 & 63];
    salida += alfabeto[v & 63];
  }
  if (const std::size_t resto = bytes.size() - i; resto > 0) {
    // The missing bytes count as zero bits: "M" (0x4D) gives indexes 19 and 16, hence "TQ==".
    std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (resto == 2) {
      v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    }
    salida += alfabeto[v >> 18 & 63];
    salida += alfabeto[v >> 12 & 63];
    salida += resto == 2 ? alfabeto[v >> 6 & 63] : '=';
    salida += '=';
  }
  return salida;
}

std::string base64_en_lineas(std::string_view bytes, std::size_t ancho) {
  const std::string todo = base64(bytes);
  std::string salida;
  // ancho must not be 0: it divides here and is the stride of the loop.
  salida.reserve(todo.size() + (todo.size() / ancho + 1) * 2);
  for (std::size_t i = 0; i < todo.size(); i += ancho) {
    salida.append(todo, i, ancho);
    salida += "\r\n";
  }
  return salida;
}

}  // namespace tarnel

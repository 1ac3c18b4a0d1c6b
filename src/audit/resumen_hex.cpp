/*
 * Converts bytes to hexadecimal text and back. Writing gives lower case, while reading goes
 * through one digit decoder that takes both cases and reports any other character as -1, which the
 * parser and the digit test both turn into a refusal.
 */
#include "audit/resumen_hex.h"

namespace tarnel {

namespace {

int valor_hex(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

}  // namespace

std::string a_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char DIGITOS[] = "0123456789abcdef";
  std::string texto;
  texto.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    texto.push_back(DIGITOS[b >> 4]);
    texto.push_back(DIGITOS[b & 0x0F]);
  }
  return texto;
}

std::optional<Resumen> resumen_desde_hex(std::string_view texto) {
  if (texto.size() != 2 * TAM_RESUMEN) {
    return std::nullopt;
  }
  Resumen r{};
  for (std::size_t i = 0; i < TAM_RESUMEN; ++i) {
    const int alto = valor_hex(texto[2 * i]);
    const int bajo = valor_hex(texto[2 * i + 1]);
    if (alto < 0 || bajo < 0) {
      return std::nullopt;
    }
    // The first digit of a pair is the high half: "a7" gives 10 * 16 + 7 = 167.
    r[i] = static_cast<std::uint8_t>(alto * 16 + bajo);
  }
  return r;
}

bool es_hex(std::string_view texto) {
  if (texto.empty()) {
    return false;
  }
  for (const char c : texto) {
    if (valor_hex(c) < 0) {
      return false;
    }
  }
  return true;
}

}  // namespace tarnel

/*
 * Text helpers for messages and codes: splitting at blanks, dropping invalid UTF-8 and comparing
 * without an early exit. They keep no state.
 */
#include "notify/texto.h"
#include "foundations/text.h"

#include <cstdint>

namespace tarnel {

// Runs of blanks yield no empty fields: "  /avisos  X1 " gives "/avisos" and "X1". The views point
// into the caller's text, which must outlive them.
std::vector<std::string_view> campos(std::string_view texto) {
  std::vector<std::string_view> salida;
  std::size_t i = 0;
  while (i < texto.size()) {
    while (i < texto.size() && is_blank(texto[i])) {
      ++i;
    }
    const std::size_t inicio = i;
    while (i < texto.size() && !is_blank(texto[i])) {
      ++i;
    }
    if (i > inicio) {
      salida.push_back(texto.substr(inicio, i - inicio));
    }
  }
  return salida;
}

// Only the offending byte is dropped and reading resumes at the next: C3 28 loses C3 and keeps
// "(".
std::string sin_utf8_invalido(std::string_view texto) {
  std::string salida;
  salida.reserve(texto.size());
  std::size_t i = 0;
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(texto[k]); };
  const auto continuacion = [&](std::size_t k) { return k < texto.size() && (byte(k) & 0xC0) == 0x80; };
  while (i < texto.size()) {
    const std::uint8_t b = byte(i);
    std::size_t largo = 0;
    if (b < 0x80) {
      largo = 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      largo = continuacion(i + 1) ? 2 : 0;
    } else if (b >= 0xE0 && b <= 0xEF) {
      // No overlong forms and no surrogates.
      const bool segundo_ok = continuacion(i + 1) && !(b == 0xE0 && byte(i + 1) < 0xA0) &&
                              !(b == 0xED && byte(i + 1) > 0x9F);
      largo = segundo_ok && continuacion(i + 2) ? 3 : 0;
    } else if (b >= 0xF0 && b <= 0xF4) {
      // Four-byte forms must lie between U+10000 and U+10FFFF, which limits the second byte after
      // F0 and F4.
      const bool segundo_ok = continuacion(i + 1) && !(b == 0xF0 && byte(i + 1) < 0x90) &&
                              !(b == 0xF4 && byte(i + 1) > 0x8F);
      largo = segundo_ok && continuacion(i + 2) && continuacion(i + 3) ? 4 : 0;
    }
    if (largo == 0) {
      ++i;  // a byte that starts no valid sequence is dropped
      continue;
    }
    salida.append(texto.substr(i, largo));
    i += largo;
  }
  return salida;
}

// The loop always runs over the whole expected text, so its time does not tell where the first
// difference lies. Unequal lengths set the result beforehand: "abc" never equals "abcd".
bool iguales_tiempo_constante(std::string_view candidato, std::string_view esperado) {
  unsigned diferencia = candidato.size() == esperado.size() ? 0U : 1U;
  for (std::size_t i = 0; i < esperado.size(); ++i) {
    const auto c = i < candidato.size() ? static_cast<unsigned char>(candidato[i]) : 0U;
    diferencia |= c ^ static_cast<unsigned char>(esperado[i]);
  }
  return diferencia == 0;
}

}  // namespace tarnel

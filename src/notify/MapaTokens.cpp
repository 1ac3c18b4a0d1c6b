/*
 * Builds one map from several files by passing the same map through each in turn, so an assignment
 * from a later line or file overwrites the earlier one.
 */
#include "notify/MapaTokens.h"

#include <stdexcept>

#include "foundations/Mac.h"
#include "foundations/lectura_fichero.h"
#include "notify/texto.h"

namespace tarnel {

MapaTokens::Mapa MapaTokens::leer(const std::vector<std::filesystem::path>& ficheros) {
  Mapa mapa;
  for (const auto& fichero : ficheros) {
    if (const auto texto = leer_fichero(fichero)) {
      leer_texto(*texto, mapa);
    }
  }
  return mapa;
}

void MapaTokens::leer_texto(std::string_view texto, Mapa& mapa) {
  // This copy must live as long as the loop, because `resto` and `linea` are views into it.
  const std::string limpio = sin_utf8_invalido(texto);
  std::string_view resto = limpio;
  while (!resto.empty()) {
    const auto fin = resto.find('\n');
    const std::string_view linea = resto.substr(0, fin);
    // A last line without a newline is still handled: `resto` becomes empty and the loop ends
    // after it.
    resto = fin == std::string_view::npos ? std::string_view{} : resto.substr(fin + 1);
    const auto partes = campos(linea);
    if (partes.size() < 3) {
      continue;
    }
    try {
      const Mac mac = Mac::from_decimal_string(partes[0]);
      mapa[mac.to_long()] = Token{std::string(partes[1]), std::string(partes[2])};
    } catch (const std::invalid_argument&) {
      // Not an identifier: the line is skipped.
    }
  }
}

}  // namespace tarnel

/*
 * Formats numbers for log lines by hand or from integers, so no locale's decimal sign gets in.
 */
#include "sync/textos_sincronizacion.h"

#include <cmath>

#include "foundations/constants.h"

namespace tarnel {

std::string texto_hex(std::uint64_t valor, int digitos) {
  static constexpr char cifras[] = "0123456789ABCDEF";
  std::string texto;
  // The body runs once even for 0, giving "0". Low digits come first and are pushed right: 0x71
  // gives "1", then "71".
  do {
    texto.insert(texto.begin(), cifras[valor & 0xFU]);
    valor >>= 4U;
  } while (valor != 0);
  // Pads but never cuts: 0x171 with two digits stays "171".
  if (static_cast<int>(texto.size()) < digitos) {
    texto.insert(0, static_cast<std::size_t>(digitos) - texto.size(), '0');
  }
  return texto;
}

std::string sufijo_diagnostico_flash(std::int64_t puntero_flash_ext_metadato) {
  if (puntero_flash_ext_metadato == 0) {
    return "";
  }
  // The word's 32 bits, also when it was read as a negative number.
  return " | diagFlash=0x" + texto_hex(static_cast<std::uint32_t>(puntero_flash_ext_metadato), 8);
}

std::string texto_segundos_timeout() {
  return std::to_string(static_cast<std::int64_t>(std::llround(TIMEOUT_RESPUESTA_DATOS)));
}

}  // namespace tarnel

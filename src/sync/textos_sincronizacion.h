#pragma once
// Small pieces of the synchronisation's log lines, written the same way
// whatever the C locale says.

#include <cstdint>
#include <string>

namespace tarnel {

// Upper-case hexadecimal with at least `digitos` digits: texto_hex(0x71, 2) is "71".
std::string texto_hex(std::uint64_t valor, int digitos);
// " | diagFlash=0x{valor:08X}" for a non-zero flash diagnostic word, else "".
std::string sufijo_diagnostico_flash(std::int64_t puntero_flash_ext_metadato);
// TIMEOUT_RESPUESTA_DATOS without decimals ("10").
std::string texto_segundos_timeout();

}  // namespace tarnel

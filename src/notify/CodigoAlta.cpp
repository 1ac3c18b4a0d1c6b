/*
 * Supplies a six-digit code that is kept in a file and in memory, and compares candidates with it.
 * The first request takes the code from the file if it is well formed, otherwise a new one is
 * generated and written there; later requests use the copy in memory.
 */
#include "notify/CodigoAlta.h"

#include <array>
#include <cstdint>

#include "foundations/lectura_fichero.h"
#include "foundations/text.h"
#include "notify/ficheros.h"
#include "notify/secure_random.h"
#include "notify/texto.h"

namespace tarnel {

namespace {

constexpr std::size_t DIGITOS = 6;

bool es_codigo(std::string_view texto) {
  if (texto.size() != DIGITOS) {
    return false;
  }
  for (const char c : texto) {
    if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

}  // namespace

CodigoAlta::CodigoAlta(std::filesystem::path ruta) : ruta_(std::move(ruta)) {}

std::string CodigoAlta::generar() {
  // 4 294 000 000 is the largest multiple of 10^6 below 2^32: rejecting the
  // values above it keeps every code equally likely.
  constexpr std::uint32_t LIMITE = 4'294'000'000U;
  std::uint32_t valor = 0;
  // Each code has 4294 accepted values behind it; a draw of 4294000042 is repeated.
  do {
    std::array<std::uint8_t, 4> azar{};
    secure_random_bytes(azar);
    valor = static_cast<std::uint32_t>(azar[0]) | static_cast<std::uint32_t>(azar[1]) << 8 |
            static_cast<std::uint32_t>(azar[2]) << 16 | static_cast<std::uint32_t>(azar[3]) << 24;
  } while (valor >= LIMITE);
  valor %= 1'000'000U;
  std::string codigo(DIGITOS, '0');
  // Filling from the right keeps leading zeros: 42 becomes "000042".
  for (std::size_t i = DIGITOS; i-- > 0;) {
    codigo[i] = static_cast<char>('0' + valor % 10);
    valor /= 10;
  }
  return codigo;
}

std::string CodigoAlta::valor() {
  // The lock spans reading, generating and writing, so simultaneous first callers get the same
  // code.
  const std::lock_guard lock(mutex_);
  if (codigo_) {
    return *codigo_;
  }
  if (const auto texto = leer_fichero(ruta_)) {
    const auto guardado = trim_blanks(*texto);
    if (es_codigo(guardado)) {
      codigo_ = std::string(guardado);
      return *codigo_;
    }
  }
  std::string nuevo = generar();
  escribir_fichero(ruta_, nuevo + "\n");
  codigo_ = nuevo;
  return nuevo;
}

bool CodigoAlta::comprueba(std::string_view candidato) {
  // Checking a candidate may itself create the code, and a match does not use it up.
  const std::string codigo = valor();
  return iguales_tiempo_constante(candidato, codigo);
}

}  // namespace tarnel

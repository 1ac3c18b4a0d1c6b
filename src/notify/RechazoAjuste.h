#pragma once
// A setting that cannot be used, as the settings files and their dialogs report it.

#include <optional>
#include <string>

namespace tarnel {

// Its key in the file and why, in Spanish.
struct RechazoAjuste {
  std::string clave;
  std::string motivo;
};

// A server's TCP port, as every settings file and its dialog take it.
inline constexpr int PUERTO_MINIMO = 1;
inline constexpr int PUERTO_MAXIMO = 65535;
inline constexpr const char* MOTIVO_PUERTO = "\"puerto\" debe ser un número entre 1 y 65535";

inline std::optional<RechazoAjuste> rechazo_puerto(int puerto) {
  if (puerto < PUERTO_MINIMO || puerto > PUERTO_MAXIMO) {
    return RechazoAjuste{"puerto", MOTIVO_PUERTO};
  }
  return std::nullopt;
}

}  // namespace tarnel

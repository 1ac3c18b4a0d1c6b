#include <iostream>

#include "foundations/EcoTerminal.h"
#include "publish/CargaBroker.h"
#include "publish/GuardadoContrasena.h"
#include "reports/cli/ExportadorCli.h"

int main(int argc, char** argv) {
  const auto guardar = [](const std::string& destino, const std::filesystem::path& datos, std::ostream& salida,
                          std::ostream& errores) {
    // Typed at a terminal, the password is not shown; a script's pipe is read as it is.
    const tarnel::EcoApagado sin_eco;
    if (sin_eco.terminal()) {
      errores << "Contraseña: " << std::flush;
    }
    return tarnel::guardar_contrasena(destino, datos, std::cin, salida, errores);
  };
  return tarnel::ExportadorCli(std::cout, std::cerr, tarnel::cargar_en_broker, guardar).ejecutar(argc, argv);
}

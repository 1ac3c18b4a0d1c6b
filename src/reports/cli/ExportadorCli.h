#pragma once
// tarnel-exportar: exports one device, or every device, of a Tarnel data
// folder to workbooks or CSV, for scripts. The store is only read; a running
// Tarnel can go on using it meanwhile.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>

#include "notify/SecretStore.h"

namespace tarnel {

class ExportadorCli {
 public:
  // `--mqtt`: sends the data folder's history to its broker instead of exporting (exit status as returned).
  using CargaBroker =
      std::function<int(const std::filesystem::path& datos, std::ostream& salida, std::ostream& errores)>;

  // `--guardar-contrasena mqtt|correo`: the password of that settings file from the standard input.
  using GuardarContrasena = std::function<int(const std::string& destino, const std::filesystem::path& datos,
                                              std::ostream& salida, std::ostream& errores)>;

  // `secretos`: where `--verificar` reads the installation's key (default: the platform's store).
  ExportadorCli(std::ostream& salida, std::ostream& errores, CargaBroker carga_broker = {},
                GuardarContrasena guardar_contrasena = {}, std::shared_ptr<SecretStore> secretos = nullptr)
      : salida_(salida),
        errores_(errores),
        carga_broker_(std::move(carga_broker)),
        guardar_contrasena_(std::move(guardar_contrasena)),
        secretos_(std::move(secretos)) {}

  // 0 when everything asked for was exported (or the record verifies), 1 on
  // an error (or a fault in the record), 2 on a usage error.
  int ejecutar(int argc, char** argv);

 private:
  // `--verificar [--cabeza HEX]`.
  int verificar(const std::filesystem::path& datos, const std::string& cabeza);

  std::ostream& salida_;
  std::ostream& errores_;
  CargaBroker carga_broker_;
  GuardarContrasena guardar_contrasena_;
  std::shared_ptr<SecretStore> secretos_;
};

}  // namespace tarnel

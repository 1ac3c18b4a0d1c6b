#pragma once
// tarnel-exportar: exports one device, or every device, of a Tarnel data
// folder to workbooks or CSV, for scripts. The store is only read; a running
// Tarnel can go on using it meanwhile.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>

namespace tarnel {

class ExportadorCli {
 public:
  // `--mqtt`: sends the data folder's history to its broker instead of exporting (exit status as returned).
  using CargaBroker =
      std::function<int(const std::filesystem::path& datos, std::ostream& salida, std::ostream& errores)>;

  // `--guardar-contrasena mqtt|correo`: the password of that settings file from the standard input.
  using GuardarContrasena = std::function<int(const std::string& destino, const std::filesystem::path& datos,
                                              std::ostream& salida, std::ostream& errores)>;

  ExportadorCli(std::ostream& salida, std::ostream& errores, CargaBroker carga_broker = {},
                GuardarContrasena guardar_contrasena = {})
      : salida_(salida),
        errores_(errores),
        carga_broker_(std::move(carga_broker)),
        guardar_contrasena_(std::move(guardar_contrasena)) {}

  // 0 when everything asked for was exported, 1 on an error, 2 on a usage error.
  int ejecutar(int argc, char** argv);

 private:
  std::ostream& salida_;
  std::ostream& errores_;
  CargaBroker carga_broker_;
  GuardarContrasena guardar_contrasena_;
};

}  // namespace tarnel

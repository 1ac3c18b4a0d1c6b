#pragma once
// tarnel-exportar: exports one device, or every device, of a Tarnel data
// folder to workbooks, CSV or PDF reports, for scripts, and signs and checks
// reports. The store is only read; a running Tarnel can go on using it
// meanwhile. A report and a signature are noted in the audit trail, which
// only grows: the one thing these commands write to the folder.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <optional>
#include <vector>

#include "notify/SecretStore.h"
#include "storage/MapaStore.h"

namespace tarnel {

// What a report command of the exporter is asked for.
struct PedidoInforme {
  std::filesystem::path datos;
  // `--formato pdf`: where (default: the user's export folder) and which days (AAAA-MM-DD, empty: the default).
  std::optional<std::filesystem::path> carpeta;
  std::string desde;
  std::string hasta;
  // `--firmar` / `--verificar-informe`.
  std::filesystem::path fichero;
  std::string firmante;
  std::string significado;
  std::string motivo;
};

// The PDF report's commands, given by a build that draws them (Qt Gui). Each
// returns the exit status and writes its lines on the streams.
struct OperacionesInforme {
  std::function<int(MapaStore& store, const std::vector<MapaStore::DispositivoPtr>& dispositivos,
                    const PedidoInforme& pedido, std::ostream& salida, std::ostream& errores)>
      generar;
  std::function<int(const PedidoInforme& pedido, std::ostream& salida, std::ostream& errores)> firmar;
  std::function<int(const PedidoInforme& pedido, std::ostream& salida, std::ostream& errores)> verificar;
};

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
                GuardarContrasena guardar_contrasena = {}, std::shared_ptr<SecretStore> secretos = nullptr,
                OperacionesInforme informes = {})
      : salida_(salida),
        errores_(errores),
        carga_broker_(std::move(carga_broker)),
        guardar_contrasena_(std::move(guardar_contrasena)),
        secretos_(std::move(secretos)),
        informes_(std::move(informes)) {}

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
  OperacionesInforme informes_;
};

}  // namespace tarnel

#pragma once
// tarnel-exportar's PDF report commands, in a build that draws them:
// `--formato pdf [--desde] [--hasta]` one report per device, `--firmar` and
// `--verificar-informe`. Qt is made ready (an offscreen QApplication with the
// window's fonts) only when a report is drawn.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "notify/SecretStore.h"
#include "reports/cli/ExportadorCli.h"

namespace tarnel {

struct EntornoInformesCli {
  // Makes the QApplication the drawing needs, once.
  std::function<void()> preparar_qt;
  // The signing password: asked (without echo at a terminal) or read from the
  // standard input; `nueva` asks for a first one. Nothing when none was given.
  std::function<std::optional<std::string>(bool nueva)> contrasena;
  // Where the installation's sealing key is read (default: the platform's store).
  std::shared_ptr<SecretStore> secretos;
};

OperacionesInforme operaciones_informe_cli(EntornoInformesCli entorno);

}  // namespace tarnel

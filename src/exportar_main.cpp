#include <iostream>
#include <optional>
#include <string>

#include "foundations/EcoTerminal.h"
#include "publish/CargaBroker.h"
#include "publish/GuardadoContrasena.h"
#include "reports/cli/ExportadorCli.h"

#ifdef TARNEL_INFORME_PDF
#include <QApplication>

#include "informe/cli/InformesCli.h"
#include "ui/UiFonts.h"
#endif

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
  tarnel::OperacionesInforme informes;
#ifdef TARNEL_INFORME_PDF
  // Qt only for the commands that draw a report, offscreen: the exporter runs without a desktop.
  std::optional<QApplication> qt;
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  tarnel::EntornoInformesCli entorno;
  entorno.preparar_qt = [&] {
    if (!qt) {
      if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
      }
      qt.emplace(qt_argc, qt_argv);
      // The report in the window's fonts, as the program draws it.
      QApplication::setFont(tarnel::UiFonts().application_font(QApplication::font()));
    }
  };
  entorno.contrasena = [](bool nueva) -> std::optional<std::string> {
    const tarnel::EcoApagado sin_eco;
    const auto linea = [&](const char* pregunta) -> std::optional<std::string> {
      if (sin_eco.terminal()) {
        std::cerr << pregunta << std::flush;
      }
      std::string texto;
      if (!std::getline(std::cin, texto)) {
        return std::nullopt;
      }
      if (!texto.empty() && texto.back() == '\r') {
        texto.pop_back();
      }
      if (sin_eco.terminal()) {
        std::cerr << '\n';
      }
      return texto;
    };
    auto contrasena = linea(nueva ? "Nueva contraseña de firma: " : "Contraseña de firma: ");
    // A first password typed at a terminal is asked twice; a script gives it once.
    if (nueva && contrasena && sin_eco.terminal() && linea("Repita la contraseña: ") != contrasena) {
      std::cerr << "Las contraseñas no coinciden\n";
      return std::nullopt;
    }
    return contrasena;
  };
  informes = tarnel::operaciones_informe_cli(std::move(entorno));
#endif
  return tarnel::ExportadorCli(std::cout, std::cerr, tarnel::cargar_en_broker, guardar, nullptr, std::move(informes))
      .ejecutar(argc, argv);
}

/*
 * Runs the command-line exporter on the standard streams; its result becomes the exit code.
 */
#include <iostream>

#include "publish/CargaBroker.h"
#include "reports/cli/ExportadorCli.h"

int main(int argc, char** argv) {
  return tarnel::ExportadorCli(std::cout, std::cerr, tarnel::cargar_en_broker).ejecutar(argc, argv);
}

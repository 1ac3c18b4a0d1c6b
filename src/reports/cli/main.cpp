/*
 * Runs the exporter on the standard streams, without an MQTT callback.
 */
#include <iostream>

#include "reports/cli/ExportadorCli.h"

int main(int argc, char** argv) { return tarnel::ExportadorCli(std::cout, std::cerr).ejecutar(argc, argv); }

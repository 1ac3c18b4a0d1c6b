#pragma once
// tarnel-exportar: exports one device, or every device, of a Tarnel data
// folder to workbooks or CSV, for scripts. The store is only read; a running
// Tarnel can go on using it meanwhile.

#include <iosfwd>

namespace tarnel {

class ExportadorCli {
 public:
  ExportadorCli(std::ostream& salida, std::ostream& errores) : salida_(salida), errores_(errores) {}

  // 0 when everything asked for was exported, 1 on an error, 2 on a usage error.
  int ejecutar(int argc, char** argv);

 private:
  std::ostream& salida_;
  std::ostream& errores_;
};

}  // namespace tarnel

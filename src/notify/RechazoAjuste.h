#pragma once
// A setting that cannot be used, as the settings files and their dialogs report it.

#include <string>

namespace tarnel {

// Its key in the file and why, in Spanish.
struct RechazoAjuste {
  std::string clave;
  std::string motivo;
};

}  // namespace tarnel

#pragma once
// One sample as an export writes it: the stored sample, or its rebuilt copy
// together with the note that says how it was rebuilt.

#include <cstdint>
#include <optional>
#include <string>

#include "model/DatoT.h"

namespace tarnel {

struct MuestraExportable {
  std::int64_t posicion = 0;
  DatoT dato;
  std::optional<std::string> correccion;
};

}  // namespace tarnel

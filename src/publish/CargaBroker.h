#pragma once
// A data folder's whole history sent to the broker of its "mqtt.json" once,
// from position 0, for sites that load an archive or fill another broker:
// back when everything was acknowledged. The folder is only read.

#include <filesystem>
#include <iosfwd>

namespace tarnel {

// 0 once the broker acknowledged every sample, 1 on an error (in Spanish on `errores`).
int cargar_en_broker(const std::filesystem::path& datos, std::ostream& salida, std::ostream& errores);

}  // namespace tarnel

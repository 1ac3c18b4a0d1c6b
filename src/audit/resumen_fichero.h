#pragma once
// The SHA-256 of a written file, for the audit entry of an export or report.

#include <filesystem>

#include "audit/Sha256.h"

namespace tarnel {

// Throws std::runtime_error naming the file when it cannot be read.
Resumen sha256_fichero(const std::filesystem::path& ruta);

}  // namespace tarnel

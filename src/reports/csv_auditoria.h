#pragma once
// The audit view's rows in a CSV file: the same UTF-8 with a byte-order
// mark, ";" and CRLF as the samples' CSV, one header line, one line per entry.

#include <filesystem>
#include <vector>

#include "audit/vista_auditoria.h"

namespace tarnel {

// Replaces the file through a temporary one; throws std::runtime_error naming it.
void exportar_csv_auditoria(const std::filesystem::path& destino, const std::vector<FilaVistaAuditoria>& filas);

}  // namespace tarnel

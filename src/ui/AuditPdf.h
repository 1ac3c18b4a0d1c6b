#pragma once
// The audit view's rows as a printable PDF (Qt's QPdfWriter): A4 landscape,
// the title and the header lines (what was filtered, when it was printed, the
// record's heads), then the six columns with the header row on every page
// and the page number at the foot.

#include <filesystem>
#include <string>
#include <vector>

#include "audit/vista_auditoria.h"

namespace tarnel {

// Replaces the file through a temporary one; throws std::runtime_error naming it.
void write_audit_pdf(const std::filesystem::path& destination, const std::vector<std::string>& header_lines,
                     const std::vector<FilaVistaAuditoria>& rows);

}  // namespace tarnel

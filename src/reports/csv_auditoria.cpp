/*
 * Builds the audit CSV in a temporary file, header first and then the rows in the order given,
 * with both passing through the same line writer. The destination is replaced only after the
 * stream has closed without error.
 */
#include "reports/csv_auditoria.h"

#include <array>
#include <fstream>
#include <stdexcept>
#include <string>

#include "foundations/FicheroTemporal.h"
#include "foundations/folders.h"
#include "reports/csv_export.h"

namespace tarnel {

namespace {

constexpr std::array<const char*, 6> CABECERA = {"Fecha", "Usuario", "Acción", "Dispositivo", "Detalle", "Motivo"};

// The separator goes before each field except the first, so six fields give five ";" and none
// trails.
void linea(std::ostream& out, const std::array<std::string, 6>& campos) {
  for (std::size_t i = 0; i < campos.size(); ++i) {
    out << (i == 0 ? "" : ";") << campo_csv(campos[i]);
  }
  out << "\r\n";
}

}  // namespace

void exportar_csv_auditoria(const std::filesystem::path& destino, const std::vector<FilaVistaAuditoria>& filas) {
  FicheroTemporal temporal(destino);
  {
    std::ofstream out(temporal.ruta(), std::ios::binary | std::ios::trunc);
    out << "\xEF\xBB\xBF";
    linea(out, {CABECERA[0], CABECERA[1], CABECERA[2], CABECERA[3], CABECERA[4], CABECERA[5]});
    for (const auto& f : filas) {
      linea(out, {f.fecha, f.usuario, f.accion, f.dispositivo, f.detalle, f.motivo});
    }
    // Closing flushes what is still buffered, so a full disk may show only here; the stream's
    // destructor would swallow that failure and confirmar() would publish a cut file.
    out.close();
    if (!out) {
      throw std::runtime_error("No se pudo escribir «" + path_text(destino) + "»");
    }
  }
  temporal.confirmar();
}

}  // namespace tarnel

#pragma once
// The reports' side of the audit trail. Each generated report keeps its
// content (`informes`, compressed JSON, never changed or deleted) and an
// audit entry "informe" with the file's SHA-256; each signature adds an entry
// "firma_informe" with the signer, meaning and reason, the SHA-256 of the
// file it signed and of the file it wrote, and every signature that file
// carries. A file is known by its SHA-256 alone, wherever it was copied.
//
// Each call opens its own connection; a generation or a signature is stored
// in one transaction with its audit entry. Nothing here holds a program lock.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audit/RegistroAuditoria.h"
#include "audit/Sha256.h"
#include "informe/ContenidoInforme.h"

namespace tarnel {

namespace accion_auditoria {
inline constexpr std::string_view FIRMA_INFORME = "firma_informe";
inline constexpr std::string_view FIRMANTE = "firmante";
inline constexpr std::string_view FIRMANTE_BLOQUEADO = "firmante_bloqueado";
}  // namespace accion_auditoria

// One file of a report as the trail knows it.
struct VersionInforme {
  std::int64_t entrada = 0;  // its audit entry
  std::int64_t informe = 0;  // the report's content
  bool firmada = false;      // a signature wrote it (else the generation)
  std::int64_t hora = 0;     // the entry's time, Unix seconds
  std::string dispositivo;   // 12-digit identifier
  Resumen contenido{};       // SHA-256 of the content's JSON
  std::vector<FirmaInforme> firmas;
};

class RegistroInformes {
 public:
  explicit RegistroInformes(std::shared_ptr<const RegistroAuditoria> registro);

  // Creates the audit tables and `informes` when missing (the database must exist).
  void crear_tablas() const;
  // Keeps the content and notes the generation; returns the report's id.
  std::int64_t anotar_generacion(const Mac& mac, const ContenidoInforme& contenido, const std::string& json,
                                 const std::filesystem::path& ruta, const Resumen& sha256, int paginas) const;
  // Notes a signature: `origen` the version signed, `firmas` everything the new file carries.
  void anotar_firma(const std::optional<Mac>& mac, const VersionInforme& origen, const Resumen& sha256_origen,
                    const std::vector<FirmaInforme>& firmas, const std::filesystem::path& ruta,
                    const Resumen& sha256, int paginas, const std::string& motivo) const;
  // The version a file with that SHA-256 is; nothing for an unknown file.
  std::optional<VersionInforme> buscar(const Resumen& sha256) const;
  // The content's JSON, checked against the SHA-256 the trail holds for it.
  // Throws std::runtime_error when it is missing or does not match.
  std::string contenido(const VersionInforme& version) const;

  const std::shared_ptr<const RegistroAuditoria>& registro() const { return registro_; }

 private:
  std::shared_ptr<const RegistroAuditoria> registro_;
};

}  // namespace tarnel

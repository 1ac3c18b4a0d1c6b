#pragma once
// Appends seals (Sello.h) to an installation's audit trail: at each close,
// every hour, before a workbook or report prints the heads. The heads and
// the entry are read and written in one transaction, so a seal holds what
// the chains were at one instant.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audit/RegistroAuditoria.h"
#include "audit/Sello.h"

namespace tarnel {

// What a seal left: the audit chain's head after it and its combined device hash.
struct CabezasSelladas {
  std::int64_t entrada = 0;
  Resumen auditoria{};
  Resumen dispositivos{};
  bool firmado = false;
  std::int64_t utc = 0;
};

class Sellador {
 public:
  // How the seals are signed.
  enum class Firma {
    con_clave,     // with `clave`
    sin_almacen,   // this installation keeps no key (no secret store): unsigned
    inaccesible,   // its key exists but cannot be read now: no seal is made
  };

  Sellador(std::shared_ptr<const RegistroAuditoria> registro, Firma firma,
           std::vector<std::uint8_t> clave = {});

  // Appends the seal; nothing (and no entry) when the key cannot be read now.
  std::optional<CabezasSelladas> sellar() const;
  // The entry that names a new key in the trail; once per key, when it is made.
  void registrar_clave() const;

  Firma firma() const { return firma_; }

 private:
  std::shared_ptr<const RegistroAuditoria> registro_;
  Firma firma_;
  std::vector<std::uint8_t> clave_;
};

// What a workbook or report prints of a seal: the heads as the log writes
// them, then "Sello {id} del {fecha}, firmado" (or ", sin firmar").
std::vector<std::string> lineas_impresas(const CabezasSelladas& sello);

// The newest seal of the trail, for those that print heads without writing
// (the command-line exporter), or nothing; with `antes_de` (Unix seconds),
// the newest one made before then.
std::optional<CabezasSelladas> ultimas_cabezas(const std::filesystem::path& ruta_bd,
                                               std::optional<std::int64_t> antes_de = std::nullopt);

}  // namespace tarnel

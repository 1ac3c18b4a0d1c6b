#pragma once
// The installation's sealing key: 32 random bytes that sign each seal of the
// audit trail (HMAC-SHA-256), kept in the platform's secret store beside the
// bot token (Secret Service / DPAPI). "clave_auditoria.txt" in the data
// folder holds only its protected form: the name of the Secret Service item,
// unique to this installation, or the DPAPI blob. Whoever has the database
// but not this user's secret store cannot make a seal that verifies.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "notify/SecretStore.h"

namespace tarnel {

inline constexpr const char* FICHERO_CLAVE_AUDITORIA = "clave_auditoria.txt";

class ClaveSellado {
 public:
  ClaveSellado(const std::filesystem::path& carpeta_datos, std::shared_ptr<SecretStore> secretos);

  struct Lectura {
    std::optional<std::vector<std::uint8_t>> clave;
    // The installation has a key (its file is there), readable or not.
    bool existe = false;
    // Made and stored by this call.
    bool nueva = false;
    // Why there is no key, in Spanish, never with the key in it.
    std::optional<std::string> error;
  };

  // The key; made and stored when the installation has none. A key whose file
  // is there but cannot be read is never replaced.
  Lectura obtener_o_crear() const;
  // The key when there is one and it can be read; never makes one.
  Lectura leer() const;

  const std::filesystem::path& ruta() const { return ruta_; }

 private:
  std::filesystem::path ruta_;
  std::shared_ptr<SecretStore> secretos_;
};

}  // namespace tarnel

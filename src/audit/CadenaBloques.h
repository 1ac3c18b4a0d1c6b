#pragma once
// The chain over every stored sample, kept by the store's write-through: each
// store operation that writes or deletes samples appends, in its own
// transaction, the links that make `cadena_bloques` describe the samples as
// they are then (see EnlaceBloque.h for how links replace each other):
//   - samples at positions no link covers get new links over them (a
//     download's page or batch: one link);
//   - a link whose samples got other received values is written again over
//     its range, with the new values (a stored correction); values it
//     already had, and derived numbers alone, append nothing;
//   - a device whose samples are all deleted gets a reset link; rewritten
//     afterwards (a snapshot, a re-identified device), its samples are
//     compared with the links in force and chained anew only when they differ.
// A link that no longer matched its stored samples before they were
// rewritten is noted in the audit trail, so that a rewrite never hides it.
//
// At the first load of a database without the chain, every device's stored
// samples are sealed ("Registro anterior a la cadena: {n} muestras") and an
// audit entry says so.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "audit/RegistroAuditoria.h"
#include "storage/SeguimientoMuestras.h"

namespace tarnel {

class CadenaBloques final : public SeguimientoMuestras {
 public:
  explicit CadenaBloques(std::shared_ptr<const RegistroAuditoria> registro);

  void preparar(SQLite::Database& bd) override;
  std::unique_ptr<SeguimientoEscritura> empezar(SQLite::Database& bd) override;

  // What the table holds of one device's chain after the last committed
  // operation, kept so that a download's block needs no look-up: this object
  // is the only writer of the table, under the store's lock.
  struct EstadoCadena {
    std::int64_t ultimo_borrado = 0;  // id of the last reset link (0: none)
    std::array<std::uint8_t, 32> cabeza{};
    bool vivo = false;  // links after the last reset
    // The highest position a link after the last reset reaches.
    std::optional<std::int64_t> hasta_maximo;
  };

 private:
  std::shared_ptr<const RegistroAuditoria> registro_;
  std::map<std::uint64_t, EstadoCadena> estados_;
};

// "Registro anterior a la cadena: {n} muestras".
std::string texto_registro_anterior(std::int64_t muestras);

}  // namespace tarnel

#pragma once
// A record kept beside the stored samples in the same database (the audit
// chain over them), told of every sample a store operation writes or deletes
// so that it commits or fails with them, in the operation's own transaction.
// The store calls it under its lock, one operation at a time.

#include <cstdint>
#include <memory>

#include <SQLiteCpp/Database.h>

#include "model/DatoT.h"

namespace tarnel {

// One write operation, from its first statement to just before its commit.
class SeguimientoEscritura {
 public:
  virtual ~SeguimientoEscritura() = default;
  // Samples of `mac` between `desde` and `hasta` (both included) are about to
  // be written; announcing a range lets the record look at what they replace
  // once rather than per sample.
  virtual void antes_de_escribir(std::uint64_t mac, std::int64_t desde, std::int64_t hasta) = 0;
  // Called before the sample's row is written.
  virtual void escrita(std::uint64_t mac, std::int64_t posicion, const DatoT& dato) = 0;
  // Every stored sample of the device is gone (its row or its samples deleted).
  virtual void borradas(std::uint64_t mac) = 0;
  // Every device row is gone, and every sample with it.
  virtual void todas_borradas() = 0;
  // After the operation's last statement, before its commit; an exception
  // rolls the whole operation back.
  virtual void terminar() = 0;
  // The operation committed: what the record keeps in memory about the
  // database may take in what it wrote (a rolled-back one is never confirmed).
  virtual void confirmada() {}
};

class SeguimientoMuestras {
 public:
  virtual ~SeguimientoMuestras() = default;
  // At every load that may write, in a transaction of its own after the
  // store's schema: creates the record's tables and brings an older database in.
  virtual void preparar(SQLite::Database& bd) = 0;
  virtual std::unique_ptr<SeguimientoEscritura> empezar(SQLite::Database& bd) = 0;
};

}  // namespace tarnel

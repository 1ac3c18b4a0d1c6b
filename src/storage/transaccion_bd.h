#pragma once
// A write of several statements that lands whole or not at all, on a
// connection of its own (conexion_bd.h). IMMEDIATE takes the write lock at
// the start, so a second writer waits there rather than failing half-way.

#include <filesystem>
#include <utility>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include "storage/conexion_bd.h"

namespace tarnel {

// Runs `cuerpo(bd)` in one transaction on the database at `ruta`, committed
// when it returns; one it throws out of is rolled back.
template <typename Cuerpo>
void en_transaccion(const std::filesystem::path& ruta, Cuerpo&& cuerpo) {
  SQLite::Database bd = abrir_conexion(ruta);
  SQLite::Transaction transaccion(bd, SQLite::TransactionBehavior::IMMEDIATE);
  std::forward<Cuerpo>(cuerpo)(bd);
  transaccion.commit();
}

}  // namespace tarnel

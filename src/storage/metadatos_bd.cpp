/*
 * Reads, writes and deletes single rows of the `metadatos` key and value table, each call
 * preparing its own statement and binding the key as a parameter.
 */
#include "storage/metadatos_bd.h"

#include <SQLiteCpp/Statement.h>

namespace tarnel {

// A key without a row gives nothing, which is distinct from a row holding an empty string.
std::optional<std::string> leer_metadato(SQLite::Database& bd, const char* clave) {
  SQLite::Statement consulta(bd, "SELECT valor FROM metadatos WHERE clave = ?");
  consulta.bind(1, clave);
  if (!consulta.executeStep()) {
    return std::nullopt;
  }
  return consulta.getColumn(0).getString();
}

// Writing "1" and then "2" under one key leaves a single row with "2".
void escribir_metadato(SQLite::Database& bd, const char* clave, const std::string& valor) {
  SQLite::Statement escritura(bd,
                              "INSERT INTO metadatos (clave, valor) VALUES (?, ?) "
                              "ON CONFLICT(clave) DO UPDATE SET valor = excluded.valor");
  escritura.bind(1, clave);
  escritura.bind(2, valor);
  escritura.exec();
}

// Deleting a key that has no row changes nothing and is not an error.
void borrar_metadato(SQLite::Database& bd, const char* clave) {
  SQLite::Statement borrado(bd, "DELETE FROM metadatos WHERE clave = ?");
  borrado.bind(1, clave);
  borrado.exec();
}

}  // namespace tarnel

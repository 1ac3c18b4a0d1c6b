/*
 * Converts identifiers and optional integers between the program's types and the tables' columns;
 * what bind_opcional writes as NULL, columna_opcional reads back as an absent value, so zero stays
 * distinct from absent.
 */
#include "storage/valores_bd.h"

#include <SQLiteCpp/Column.h>

namespace tarnel {

std::int64_t clave_bd(const Mac& mac) { return static_cast<std::int64_t>(mac.to_long()); }

void bind_opcional(SQLite::Statement& s, int indice, const std::optional<std::int64_t>& valor) {
  if (valor) {
    s.bind(indice, *valor);
  } else {
    s.bind(indice);
  }
}

std::optional<std::int64_t> columna_opcional(const SQLite::Statement& s, int indice) {
  const SQLite::Column c = s.getColumn(indice);
  if (c.isNull()) {
    return std::nullopt;
  }
  return c.getInt64();
}

}  // namespace tarnel

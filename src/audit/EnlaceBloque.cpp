/*
 * Moves links between EnlaceBloque and their rows in cadena_bloques. Reading follows the column
 * order of COLUMNAS_ENLACE, and writing binds the same fields except the id, which the table
 * assigns. Hashes are stored as hexadecimal text and the locator as a blob.
 */
#include "audit/EnlaceBloque.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <stdexcept>

#include "audit/resumen_hex.h"

namespace tarnel {

namespace {

Resumen resumen_columna(const SQLite::Statement& fila, int columna, std::int64_t id) {
  const auto r = resumen_desde_hex(fila.getColumn(columna).getString());
  if (!r) {
    throw std::runtime_error("el bloque " + std::to_string(id) + " de la cadena tiene un hash ilegible");
  }
  return *r;
}

}  // namespace

EnlaceBloque leer_enlace(const SQLite::Statement& fila) {
  EnlaceBloque e;
  e.id = fila.getColumn(0).getInt64();
  // SQLite integers are signed; the casts here and in insertar_enlace keep the same 64 bits.
  e.mac = static_cast<std::uint64_t>(fila.getColumn(1).getInt64());
  e.desde = fila.getColumn(2).getInt64();
  e.hasta = fila.getColumn(3).getInt64();
  e.muestras = fila.getColumn(4).getInt64();
  e.derivadas = fila.getColumn(5).getInt64() != 0;
  e.guardado = fila.getColumn(6).getInt64();
  e.anterior = resumen_columna(fila, 7, e.id);
  e.hash = resumen_columna(fila, 8, e.id);
  const SQLite::Column huellas = fila.getColumn(9);
  const auto* datos = static_cast<const std::uint8_t*>(huellas.getBlob());
  // SQLite returns a null pointer for a blob of no bytes, which leaves the locator empty.
  if (datos != nullptr) {
    e.huellas.assign(datos, datos + huellas.getBytes());
  }
  if (!fila.getColumn(10).isNull()) {
    e.nota = fila.getColumn(10).getString();
  }
  return e;
}

// Opens no transaction of its own, so the row commits or rolls back with the caller's. Both hashes
// must be filled in beforehand.
void insertar_enlace(SQLite::Database& bd, EnlaceBloque& e) {
  SQLite::Statement s(bd,
                      "INSERT INTO cadena_bloques (mac, desde, hasta, muestras, derivadas, guardado, anterior, hash, "
                      "huellas, nota) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  s.bind(1, static_cast<std::int64_t>(e.mac));
  s.bind(2, e.desde);
  s.bind(3, e.hasta);
  s.bind(4, e.muestras);
  s.bind(5, e.derivadas ? 1 : 0);
  s.bind(6, e.guardado);
  s.bind(7, a_hex(e.anterior));
  s.bind(8, a_hex(e.hash));
  // A null pointer would bind NULL: an empty locator is a blob of no bytes.
  static const std::uint8_t ninguno = 0;
  // Bound without a copy: the bytes must stay alive and unchanged until exec has run.
  s.bindNoCopy(9, e.huellas.empty() ? &ninguno : e.huellas.data(), static_cast<int>(e.huellas.size()));
  if (e.nota) {
    s.bind(10, *e.nota);
  } else {
    s.bind(10);
  }
  s.exec();
  e.id = bd.getLastInsertRowid();
}

}  // namespace tarnel

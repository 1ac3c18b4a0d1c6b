/*
 * Keeps the alarms still to be delivered in one SQLite table and turns rows into AvisoPendiente
 * and back. cargar brings the table up to date and returns what is waiting; guardar adds or
 * replaces rows, actualizar_intentos records failed attempts and borrar removes rows, with `orden`
 * as the key throughout. The object holds only the database's path, so calls share state through
 * the database alone.
 */
#include "notify/AlmacenAvisos.h"

#include <SQLiteCpp/Statement.h>

#include <optional>

#include "storage/columnas_bd.h"
#include "storage/conexion_bd.h"
#include "storage/transaccion_bd.h"
#include "storage/valores_bd.h"

namespace tarnel {

namespace {

// No reference to the device rows: an alarm about a logger deleted meanwhile
// still goes out, and the close-time snapshot that rewrites the device rows
// keeps these.
constexpr const char* ESQUEMA = R"sql(
CREATE TABLE IF NOT EXISTS avisos_pendientes (
  orden INTEGER PRIMARY KEY,
  canal TEXT NOT NULL,
  destino TEXT NOT NULL,
  tipo TEXT NOT NULL,
  mac INTEGER,
  excursion INTEGER,
  escalado INTEGER NOT NULL DEFAULT 0,
  numero INTEGER,
  texto TEXT NOT NULL,
  hora INTEGER NOT NULL,
  intentos INTEGER NOT NULL DEFAULT 0
);
)sql";

// The table as this version writes it: a table of an earlier one lacks the excursion's number.
void asegurar_esquema(SQLite::Database& bd) {
  // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so a later column needs its own
  // step, once the table is known to exist.
  bd.exec(ESQUEMA);
  anadir_columna(bd, "avisos_pendientes", "numero INTEGER");
}

}  // namespace

std::vector<AvisoPendiente> AlmacenAvisos::cargar() const {
  // Settled before the SELECT is prepared, which names `numero` and would fail on a table without
  // it.
  en_transaccion(_ruta, [](SQLite::Database& bd) { asegurar_esquema(bd); });
  SQLite::Database bd = abrir_conexion(_ruta);
  // getColumn counts from 0 in the order of this SELECT, not of the table: `escalado` is 9 and
  // `numero` 10. A new column belongs at the end, or the indexes below shift.
  SQLite::Statement s(bd,
                      "SELECT orden, canal, destino, tipo, mac, excursion, texto, hora, intentos, escalado, numero "
                      "FROM avisos_pendientes ORDER BY orden");
  std::vector<AvisoPendiente> filas;
  while (s.executeStep()) {
    AvisoPendiente f;
    f.orden = s.getColumn(0).getInt64();
    f.canal = s.getColumn(1).getString();
    f.destino = s.getColumn(2).getString();
    // A kind written by a later version still goes out, as a temperature alarm would.
    f.aviso.tipo = tipo_aviso_desde_nombre(s.getColumn(3).getString()).value_or(TipoAviso::temperatura);
    // SQLite integers are signed, so the value goes back to unsigned here; NULL leaves `mac`
    // empty.
    if (const auto mac = columna_opcional(s, 4)) {
      f.aviso.mac = Mac::from_long(static_cast<std::uint64_t>(*mac));
    }
    f.aviso.excursion = columna_opcional(s, 5);
    f.aviso.texto = s.getColumn(6).getString();
    f.aviso.hora = s.getColumn(7).getInt64();
    f.intentos = s.getColumn(8).getInt();
    f.aviso.escalado = s.getColumn(9).getInt() != 0;
    f.aviso.numero = columna_opcional(s, 10);
    filas.push_back(std::move(f));
  }
  return filas;
}

void AlmacenAvisos::guardar(std::span<const AvisoPendiente> filas) const {
  if (filas.empty()) {
    return;
  }
  en_transaccion(_ruta, [&](SQLite::Database& bd) {
    asegurar_esquema(bd);
    // REPLACE deletes the old row and inserts a new one, so all eleven columns are given; one left
    // out would take its default instead of keeping its value.
    SQLite::Statement s(bd,
                        "INSERT OR REPLACE INTO avisos_pendientes "
                        "(orden, canal, destino, tipo, mac, excursion, texto, hora, intentos, escalado, numero) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const AvisoPendiente& f : filas) {
      s.bind(1, f.orden);
      s.bind(2, f.canal);
      s.bind(3, f.destino);
      s.bind(4, std::string(nombre_tipo_aviso(f.aviso.tipo)));
      bind_opcional(s, 5, f.aviso.mac ? std::optional(clave_bd(*f.aviso.mac)) : std::nullopt);
      bind_opcional(s, 6, f.aviso.excursion);
      s.bind(7, f.aviso.texto);
      s.bind(8, f.aviso.hora);
      s.bind(9, f.intentos);
      s.bind(10, f.aviso.escalado ? 1 : 0);
      bind_opcional(s, 11, f.aviso.numero);
      s.exec();
      // A statement must be reset before it can run again. Clearing sets the parameters back to
      // NULL, so no value of one row carries over into the next.
      s.reset();
      s.clearBindings();
    }
  });
}

void AlmacenAvisos::borrar(std::span<const std::int64_t> ordenes) const {
  if (ordenes.empty()) {
    return;
  }
  en_transaccion(_ruta, [&](SQLite::Database& bd) {
    // The added column does not matter here, as the DELETE uses only `orden`; creating the table
    // keeps it from failing on a new database.
    bd.exec(ESQUEMA);
    SQLite::Statement s(bd, "DELETE FROM avisos_pendientes WHERE orden = ?");
    for (const std::int64_t orden : ordenes) {
      s.bind(1, orden);
      s.exec();
      s.reset();
    }
  });
}

// Sets the count rather than adding to it, so the caller keeps the total. The table must already
// exist, as after cargar or guardar; an `orden` that is not stored changes nothing and raises no
// error.
void AlmacenAvisos::actualizar_intentos(std::int64_t orden, int intentos) const {
  en_transaccion(_ruta, [&](SQLite::Database& bd) {
    SQLite::Statement s(bd, "UPDATE avisos_pendientes SET intentos = ? WHERE orden = ?");
    s.bind(1, intentos);
    s.bind(2, orden);
    s.exec();
  });
}

}  // namespace tarnel

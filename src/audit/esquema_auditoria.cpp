#include "audit/esquema_auditoria.h"

namespace tarnel {

namespace {

// Hashes are kept as 64 lower-case hexadecimal digits, as they are shown.
// Every connection of the store parses this schema when it opens (one per
// write), so it holds no more than the chain needs: no index (a download's
// link needs no look-up, what the chain is at is kept in memory) and no
// trigger on the chain (a link removed or changed breaks it where the check
// looks).
constexpr const char* ESQUEMA = R"sql(
CREATE TABLE IF NOT EXISTS auditoria (
  id INTEGER PRIMARY KEY,
  utc INTEGER NOT NULL,
  hora_local TEXT NOT NULL,
  usuario TEXT NOT NULL,
  nombre_completo TEXT NOT NULL,
  equipo TEXT NOT NULL,
  accion TEXT NOT NULL,
  dispositivo TEXT,
  detalle TEXT NOT NULL,
  motivo TEXT NOT NULL,
  anterior TEXT NOT NULL,
  hash TEXT NOT NULL
);
CREATE TRIGGER IF NOT EXISTS auditoria_sin_cambios BEFORE UPDATE ON auditoria
BEGIN
  SELECT RAISE(ABORT, 'El registro de auditoría no admite cambios');
END;
CREATE TRIGGER IF NOT EXISTS auditoria_sin_borrados BEFORE DELETE ON auditoria
BEGIN
  SELECT RAISE(ABORT, 'El registro de auditoría no admite borrados');
END;
CREATE TABLE IF NOT EXISTS cadena_bloques (
  id INTEGER PRIMARY KEY,
  mac INTEGER NOT NULL,
  desde INTEGER NOT NULL,
  hasta INTEGER NOT NULL,
  muestras INTEGER NOT NULL,
  derivadas INTEGER NOT NULL,
  guardado INTEGER NOT NULL,
  anterior TEXT NOT NULL,
  hash TEXT NOT NULL,
  huellas BLOB NOT NULL,
  nota TEXT
);
)sql";

}  // namespace

void crear_tablas_auditoria(SQLite::Database& bd) { bd.exec(ESQUEMA); }

}  // namespace tarnel

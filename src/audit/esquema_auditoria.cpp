#include "audit/esquema_auditoria.h"

namespace tarnel {

namespace {

// Hashes are kept as 64 lower-case hexadecimal digits, as they are shown.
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
CREATE INDEX IF NOT EXISTS idx_auditoria_accion ON auditoria(accion, id);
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
CREATE INDEX IF NOT EXISTS idx_cadena_mac_id ON cadena_bloques(mac, id);
CREATE INDEX IF NOT EXISTS idx_cadena_mac_hasta ON cadena_bloques(mac, hasta);
CREATE INDEX IF NOT EXISTS idx_cadena_mac_desde ON cadena_bloques(mac, desde);
CREATE TRIGGER IF NOT EXISTS cadena_bloques_sin_cambios BEFORE UPDATE ON cadena_bloques
BEGIN
  SELECT RAISE(ABORT, 'La cadena de bloques no admite cambios');
END;
CREATE TRIGGER IF NOT EXISTS cadena_bloques_sin_borrados BEFORE DELETE ON cadena_bloques
BEGIN
  SELECT RAISE(ABORT, 'La cadena de bloques no admite borrados');
END;
)sql";

}  // namespace

void crear_tablas_auditoria(SQLite::Database& bd) { bd.exec(ESQUEMA); }

}  // namespace tarnel

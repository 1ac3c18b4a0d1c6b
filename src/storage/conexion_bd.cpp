#include "storage/conexion_bd.h"

#include <SQLiteCpp/Transaction.h>

namespace tarnel {

namespace {

// Samples are keyed by their primary key alone (WITHOUT ROWID): a load reads
// them in key order straight from the table, and every write touches one
// b-tree less. A database created by an earlier version keeps its rowid table,
// which these statements use in the same way.
constexpr const char* ESQUEMA = R"sql(
CREATE TABLE IF NOT EXISTS dispositivos (
  mac INTEGER PRIMARY KEY,
  datos_json TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS muestras (
  mac INTEGER NOT NULL REFERENCES dispositivos(mac) ON DELETE CASCADE,
  posicion INTEGER NOT NULL,
  temperatura_raw INTEGER NOT NULL,
  temperatura REAL NOT NULL,
  humedad_raw INTEGER NOT NULL,
  humedad REAL,
  tiene_humedad INTEGER NOT NULL,
  timestamp_raw INTEGER NOT NULL,
  timestamp_real INTEGER NOT NULL,
  timestamp_calculado INTEGER,
  marca_periodo INTEGER NOT NULL,
  PRIMARY KEY (mac, posicion)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS idx_muestras_timestamp_raw ON muestras(timestamp_raw);
CREATE INDEX IF NOT EXISTS idx_muestras_timestamp_calculado ON muestras(timestamp_calculado);
CREATE TABLE IF NOT EXISTS metadatos (
  clave TEXT PRIMARY KEY,
  valor TEXT NOT NULL
);
-- Per device the highest position a broker acknowledged (-1: none yet). No
-- foreign key: the close-time snapshot rewrites every device row, which must
-- not lose these; deleting a device or its samples clears its row.
CREATE TABLE IF NOT EXISTS mqtt_publicadas (
  mac INTEGER PRIMARY KEY,
  posicion INTEGER NOT NULL
);
INSERT INTO metadatos (clave, valor) VALUES ('schema_version', '1')
  ON CONFLICT(clave) DO UPDATE SET valor = excluded.valor;
)sql";

SQLite::Database conectar(const std::filesystem::path& ruta, int modo) {
  // A connection lives inside one operation on one thread, under the store's
  // lock, so the engine's own per-call mutex would only cost time.
  SQLite::Database bd(ruta, modo | SQLite::OPEN_NOMUTEX, ESPERA_BLOQUEO_BD_MS);
  bd.exec("PRAGMA foreign_keys = ON");
  return bd;
}

}  // namespace

SQLite::Database abrir_conexion(const std::filesystem::path& ruta) {
  return conectar(ruta, SQLite::OPEN_READWRITE);
}

SQLite::Database abrir_solo_lectura(const std::filesystem::path& ruta) {
  // Not OPEN_READONLY: such a connection cannot remove the WAL companion
  // files it creates, and would leave them behind. Without OPEN_CREATE a
  // missing file is an error, and query_only refuses every write.
  SQLite::Database bd = conectar(ruta, SQLite::OPEN_READWRITE);
  bd.exec("PRAGMA query_only = ON");
  return bd;
}

SQLite::Database abrir_inicializando(const std::filesystem::path& ruta) {
  if (ruta.has_parent_path()) {
    std::filesystem::create_directories(ruta.parent_path());
  }
  SQLite::Database bd = conectar(ruta, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  bd.exec("PRAGMA journal_mode = WAL");
  bd.exec("PRAGMA synchronous = NORMAL");
  SQLite::Transaction transaccion(bd, SQLite::TransactionBehavior::IMMEDIATE);
  bd.exec(ESQUEMA);
  transaccion.commit();
  return bd;
}

}  // namespace tarnel

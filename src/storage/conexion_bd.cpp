#include "storage/conexion_bd.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include <SQLiteCpp/Transaction.h>

namespace tarnel {

// How the current thread waits for a lock: the scope's limit and clock, and
// what its operations have waited so far.
struct EsperaBloqueo::Estado {
  double limite = ESPERA_BLOQUEO_CORTA_S;
  std::shared_ptr<Clock> reloj;
  double esperado = 0;
  // When the wait for the current lock began (monotonic seconds of `reloj`).
  double inicio = 0;
};

namespace {

// Lock waits are short slices, as SQLite's own busy time-out sleeps.
constexpr double PASO_ESPERA_S = 0.01;

thread_local EsperaBloqueo::Estado* espera_del_hilo = nullptr;

EsperaBloqueo::Estado& espera_actual() {
  // Outside any scope: the short wait, on the system clock.
  thread_local EsperaBloqueo::Estado por_defecto{ESPERA_BLOQUEO_CORTA_S, system_clock(), 0, 0};
  return espera_del_hilo != nullptr ? *espera_del_hilo : por_defecto;
}

// SQLite's busy handler: another connection holds the lock. Non-zero to try again.
int esperar_bloqueo(void* /*sin_uso*/, int intentos) {
  EsperaBloqueo::Estado& e = espera_actual();
  Clock& reloj = *e.reloj;
  const double ahora = reloj.monotonic();
  if (intentos == 0) {
    e.inicio = ahora;
  }
  const double restante = e.limite - (ahora - e.inicio);
  if (restante <= 0) {
    return 0;
  }
  reloj.sleep_for(std::min(PASO_ESPERA_S, restante));
  e.esperado += reloj.monotonic() - ahora;
  return 1;
}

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
  SQLite::Database bd(ruta, modo | SQLite::OPEN_NOMUTEX);
  // The thread's own limit and clock, instead of SQLite's fixed busy time-out.
  sqlite3_busy_handler(bd.getHandle(), esperar_bloqueo, nullptr);
  bd.exec("PRAGMA foreign_keys = ON");
  return bd;
}

}  // namespace

EsperaBloqueo::EsperaBloqueo(double segundos, std::shared_ptr<Clock> reloj)
    : estado_(std::make_unique<Estado>(Estado{segundos, reloj ? std::move(reloj) : system_clock(), 0, 0})),
      previo_(espera_del_hilo) {
  espera_del_hilo = estado_.get();
}

EsperaBloqueo::~EsperaBloqueo() {
  espera_del_hilo = previo_;
  if (previo_ != nullptr) {
    previo_->esperado += estado_->esperado;
  }
}

double EsperaBloqueo::esperado() const { return estado_->esperado; }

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

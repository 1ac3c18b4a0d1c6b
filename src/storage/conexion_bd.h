#pragma once
// Connections to the store's database. No connection outlives the operation
// that opened it; each waits a while for a lock that another program holds,
// and checks foreign keys, so that samples never outlive their device row.
//
// While the program runs, every database access happens under the store's
// lock, which the receiver's reader takes for each packet: a long wait on any
// thread would silence the reader, and a silent reader counts as a dead
// receiver. So operations wait ESPERA_BLOQUEO_CORTA_S and then fail (the
// caller logs it and tries again at its next occasion); only a thread that
// nothing else waits for (the start, the close, the command-line exporter)
// opens an EsperaBloqueo of ESPERA_BLOQUEO_BD_S.

#include <filesystem>
#include <memory>

#include <SQLiteCpp/Database.h>

#include "foundations/Clock.h"

namespace tarnel {

inline constexpr double ESPERA_BLOQUEO_BD_S = 30.0;
inline constexpr double ESPERA_BLOQUEO_CORTA_S = 0.5;

// Within its scope, the database operations of the thread that made it wait
// at most `segundos` for a lock that another connection holds, sleeping on
// `reloj` (the system's when null), and count how long they waited. Scopes
// nest; the inner one holds until it ends.
class EsperaBloqueo {
 public:
  EsperaBloqueo(double segundos, std::shared_ptr<Clock> reloj);
  ~EsperaBloqueo();
  EsperaBloqueo(const EsperaBloqueo&) = delete;
  EsperaBloqueo& operator=(const EsperaBloqueo&) = delete;

  // Seconds this thread's operations spent waiting for locks within the scope
  // (inner scopes included).
  double esperado() const;

  // What the busy handler of this thread's connections goes by.
  struct Estado;

 private:
  std::unique_ptr<Estado> estado_;
  Estado* previo_;
};

// A connection for one operation on an existing database.
SQLite::Database abrir_conexion(const std::filesystem::path& ruta);
// A connection to an existing database that refuses every write.
SQLite::Database abrir_solo_lectura(const std::filesystem::path& ruta);
// Creates the folder and the database when missing, records WAL mode, creates
// whatever part of the schema is missing and writes "schema_version" = "1".
// The connection keeps synchronous = NORMAL for the rest of its operation.
SQLite::Database abrir_inicializando(const std::filesystem::path& ruta);

}  // namespace tarnel

#pragma once
// Connections to the store's database. No connection outlives the operation
// that opened it; each waits up to 30 s for a lock held elsewhere and checks
// foreign keys, so that samples never outlive their device row.

#include <filesystem>

#include <SQLiteCpp/Database.h>

namespace tarnel {

inline constexpr int ESPERA_BLOQUEO_BD_MS = 30000;

// A connection for one operation on an existing database.
SQLite::Database abrir_conexion(const std::filesystem::path& ruta);
// A connection to an existing database that refuses every write.
SQLite::Database abrir_solo_lectura(const std::filesystem::path& ruta);
// Creates the folder and the database when missing, records WAL mode, creates
// whatever part of the schema is missing and writes "schema_version" = "1".
// The connection keeps synchronous = NORMAL for the rest of its operation.
SQLite::Database abrir_inicializando(const std::filesystem::path& ruta);

}  // namespace tarnel

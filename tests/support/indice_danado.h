#pragma once
// Damages one index's root page of a database file in place, as a failing disk
// would: the tables still read, and only the engine's own check finds it. For
// test programs that link SQLiteCpp; the database must be closed.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <SQLiteCpp/Database.h>

namespace tarnel::test {

inline void danar_indice(const std::filesystem::path& bd, const std::string& indice) {
  std::int64_t pagina = 0;
  std::int64_t tamano = 0;
  {
    SQLite::Database db(bd, SQLite::OPEN_READWRITE);
    // Everything in the main file, nothing left in the log to cover the damage.
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    SQLite::Statement raiz(db, "SELECT rootpage FROM sqlite_master WHERE type = 'index' AND name = ?");
    raiz.bind(1, indice);
    if (!raiz.executeStep()) {
      throw std::runtime_error("no hay índice " + indice);
    }
    pagina = raiz.getColumn(0).getInt64();
    tamano = db.execAndGet("PRAGMA page_size").getInt64();
  }
  std::fstream fichero(bd, std::ios::in | std::ios::out | std::ios::binary);
  // The page's kind byte and cell count: no b-tree page looks like this.
  fichero.seekp((pagina - 1) * tamano);
  const std::string basura(8, '\x7f');
  fichero.write(basura.data(), static_cast<std::streamsize>(basura.size()));
  if (!fichero) {
    throw std::runtime_error("no se pudo dañar " + bd.string());
  }
}

}  // namespace tarnel::test

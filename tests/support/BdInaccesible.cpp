/*
 * Construction renames the database, its -wal and its -shm, where present, to names ending in
 * .aparte and makes a directory at the database's path. restaurar() undoes this once, whether
 * called by a test or by the destructor.
 */
#include "support/BdInaccesible.h"

#include <string>

namespace tarnel::test {

namespace {

std::filesystem::path aparte(const std::filesystem::path& fichero) {
  return fichero.string() + ".aparte";
}

}  // namespace

BdInaccesible::BdInaccesible(std::filesystem::path bd) : bd_(std::move(bd)) {
  for (const char* sufijo : {"", "-wal", "-shm"}) {
    const std::filesystem::path f = bd_.string() + sufijo;
    if (std::filesystem::exists(f)) {
      std::filesystem::rename(f, aparte(f));
    }
  }
  std::filesystem::create_directory(bd_);
}

BdInaccesible::~BdInaccesible() { restaurar(); }

void BdInaccesible::restaurar() {
  if (!activa_) {
    return;
  }
  activa_ = false;
  // The directory goes first, since a file cannot be renamed onto it.
  std::filesystem::remove_all(bd_);
  for (const char* sufijo : {"", "-wal", "-shm"}) {
    const std::filesystem::path f = bd_.string() + sufijo;
    if (std::filesystem::exists(aparte(f))) {
      std::filesystem::rename(aparte(f), f);
    }
  }
}

}  // namespace tarnel::test

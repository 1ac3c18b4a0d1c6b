/*
 * Sets and clears one file's immutable flag through ioctl. The constructor records whether setting
 * it worked, and liberar(), which the destructor also runs, clears it only then.
 */
#include "support/FicheroInmutable.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tarnel::test {

namespace {

bool poner_inmutable(const std::filesystem::path& fichero, bool inmutable) {
  // Read-only, because an immutable file cannot be opened for writing when the flag is to be
  // cleared.
  const int fd = open(fichero.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  int banderas = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &banderas) == 0;
  if (ok) {
    // FS_IOC_SETFLAGS replaces the whole set, so the other flags are carried over.
    banderas = inmutable ? (banderas | FS_IMMUTABLE_FL) : (banderas & ~FS_IMMUTABLE_FL);
    ok = ioctl(fd, FS_IOC_SETFLAGS, &banderas) == 0;
  }
  close(fd);
  return ok;
}

}  // namespace

FicheroInmutable::FicheroInmutable(std::filesystem::path fichero) : fichero_(std::move(fichero)) {
  activo_ = poner_inmutable(fichero_, true);
}

FicheroInmutable::~FicheroInmutable() { liberar(); }

void FicheroInmutable::liberar() {
  if (activo_) {
    poner_inmutable(fichero_, false);
    activo_ = false;
  }
}

}  // namespace tarnel::test

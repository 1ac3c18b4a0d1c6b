/*
 * Replaces a file in three ordered steps: flush the new data, rename it over the target, flush the
 * containing folder. A step that fails goes to fallo, which throws and so skips the rest.
 * sincronizar returns the error as a value, saved before close can overwrite errno.
 */
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <system_error>

#include "foundations/folders.h"
#include "foundations/reemplazo_duradero.h"

namespace tarnel {

namespace {

[[noreturn]] void fallo(const std::filesystem::path& destino, const char* paso, int error) {
  throw std::runtime_error("No se pudo guardar «" + path_text(destino) + "»: " + paso + ": " +
                           std::generic_category().message(error));
}

// fsync of what the descriptor names; the error number, or 0.
int sincronizar(const std::filesystem::path& ruta, int flags) {
  const int fd = ::open(ruta.c_str(), flags | O_CLOEXEC);
  if (fd < 0) {
    return errno;
  }
  int error = 0;
  while (::fsync(fd) != 0) {
    if (errno != EINTR) {
      error = errno;
      break;
    }
  }
  ::close(fd);
  return error;
}

}  // namespace

void reemplazar_duradero(const std::filesystem::path& temporal, const std::filesystem::path& destino) {
  if (const int error = sincronizar(temporal, O_RDONLY); error != 0) {
    fallo(destino, "al volcar el fichero al disco", error);
  }
  // rename works only within one file system, so temporal must be on the same one as destino.
  if (::rename(temporal.c_str(), destino.c_str()) != 0) {
    fallo(destino, "al renombrar", errno);
  }
  // A bare file name has an empty parent path, which open would reject.
  const auto carpeta = destino.has_parent_path() ? destino.parent_path() : std::filesystem::path(".");
  // Some file systems cannot flush a folder; the rename is then as durable as they allow.
  if (const int error = sincronizar(carpeta, O_RDONLY | O_DIRECTORY);
      error != 0 && error != EINVAL && error != ENOTSUP) {
    // At this point destino already holds the new contents, despite the exception.
    fallo(destino, "al volcar la carpeta al disco", error);
  }
}

}  // namespace tarnel

#include "reports/SilencioStderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace tarnel {

namespace {

// Standard error is the process's, so is the lock that keeps silences apart.
std::mutex& cerrojo_stderr() {
  static std::mutex cerrojo;
  return cerrojo;
}

}  // namespace

struct SilencioStderr::Estado {
  std::unique_lock<std::mutex> turno{cerrojo_stderr()};
  int guardado = -1;
};

SilencioStderr::SilencioStderr() : estado_(std::make_unique<Estado>()) {
  std::fflush(stderr);
  const int nulo = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nulo < 0) {
    return;  // the lines then reach the terminal, which harms nothing else
  }
  estado_->guardado = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (estado_->guardado >= 0) {
    ::dup2(nulo, STDERR_FILENO);
  }
  ::close(nulo);
}

SilencioStderr::~SilencioStderr() {
  if (estado_->guardado >= 0) {
    std::fflush(stderr);
    ::dup2(estado_->guardado, STDERR_FILENO);
    ::close(estado_->guardado);
  }
}

}  // namespace tarnel

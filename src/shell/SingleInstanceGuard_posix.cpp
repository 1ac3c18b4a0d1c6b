// POSIX side of the single-instance guard: an flock on a per-user lock file
// marks the first instance; show requests travel over a Unix socket that only
// the same user may use.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "shell/SingleInstanceGuard.h"

namespace tarnel {

namespace {

[[noreturn]] void throw_errno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// The user's runtime folder, else a private folder below /tmp that must be ours.
std::filesystem::path runtime_dir() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg == '/') {
    return xdg;
  }
  std::filesystem::path dir = "/tmp/tarnel-" + std::to_string(getuid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    throw_errno("No se pudo crear " + dir.string());
  }
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) {
    throw_errno("No se pudo comprobar " + dir.string());
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
    throw std::system_error(EPERM, std::generic_category(), dir.string() + " no es una carpeta privada del usuario");
  }
  return dir;
}

sockaddr_un socket_address(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof addr.sun_path) {
    throw std::system_error(ENAMETOOLONG, std::generic_category(), text);
  }
  std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
  return addr;
}

}  // namespace

struct SingleInstanceGuard::Handles {
  int lock_fd = -1;
  int listen_fd = -1;
  std::filesystem::path socket_path;
};

SingleInstanceGuard::SingleInstanceGuard(std::string_view application_id) : handles_(std::make_unique<Handles>()) {
  const auto dir = runtime_dir();
  const auto lock_path = dir / (mutex_name(application_id) + ".lock");
  handles_->socket_path = dir / (event_name(application_id) + ".sock");

  handles_->lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (handles_->lock_fd < 0) {
    throw_errno("No se pudo abrir " + lock_path.string());
  }
  if (flock(handles_->lock_fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      const int err = errno;
      close();
      throw std::system_error(err, std::generic_category(), "No se pudo bloquear " + lock_path.string());
    }
    is_primary_ = false;
    return;
  }

  // The first instance listens from now on, so a request sent while its window
  // is still being built waits in the backlog until the first poll.
  const auto addr = socket_address(handles_->socket_path);
  handles_->listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (handles_->listen_fd < 0) {
    const int err = errno;
    close();
    throw std::system_error(err, std::generic_category(), "No se pudo crear el canal de aviso");
  }
  ::unlink(handles_->socket_path.c_str());  // left by an instance that did not end cleanly
  if (::bind(handles_->listen_fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::chmod(handles_->socket_path.c_str(), 0600) != 0 || ::listen(handles_->listen_fd, 16) != 0) {
    const int err = errno;
    close();
    throw std::system_error(err, std::generic_category(), "No se pudo crear " + handles_->socket_path.string());
  }
}

SingleInstanceGuard::~SingleInstanceGuard() { close(); }

void SingleInstanceGuard::request_show() {
  if (is_primary_ || !handles_) {
    return;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return;
  }
  const auto addr = socket_address(handles_->socket_path);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    const char request = 'S';
    [[maybe_unused]] const auto n = ::send(fd, &request, 1, MSG_NOSIGNAL);
  }
  ::close(fd);
}

bool SingleInstanceGuard::poll_show_request() {
  if (!is_primary_ || !handles_ || handles_->listen_fd < 0) {
    return false;
  }
  bool requested = false;
  for (;;) {
    const int fd = ::accept4(handles_->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      break;  // nothing more waiting (EAGAIN) or a transient error: the next poll tries again
    }
    // Only the same user may bring the window forward.
    ucred peer{};
    socklen_t len = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == getuid()) {
      requested = true;
    }
    ::close(fd);
  }
  return requested;
}

void SingleInstanceGuard::close() {
  if (!handles_) {
    return;
  }
  if (handles_->listen_fd >= 0) {
    ::close(handles_->listen_fd);
    handles_->listen_fd = -1;
    ::unlink(handles_->socket_path.c_str());
  }
  if (handles_->lock_fd >= 0) {
    ::close(handles_->lock_fd);  // releases the lock; the file stays for the next start
    handles_->lock_fd = -1;
  }
}

}  // namespace tarnel

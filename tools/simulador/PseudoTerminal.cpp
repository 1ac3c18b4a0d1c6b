/*
 * Offers a raw pseudo-terminal whose slave path another program can open as a serial port, while
 * this side reads and writes the master. Reading and writing have a mutex each, so a read waiting
 * for data does not hold up a write; closing takes both. The master is non-blocking, and both
 * directions wait with poll under a time bound given by the caller or fixed here.
 */
#include "PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace tarnel::sim {

namespace {

// Reads errno, so it must follow the failed call directly or have the value put back first, as the
// constructor does around its clean-up.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::system_category().message(errno));
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) {
    fail("posix_openpt");
  }
  std::array<char, 128> name{};
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name.data(), name.size()) != 0) {
    const int error = errno;
    ::close(master_);
    errno = error;
    fail("pseudo-terminal");
  }
  slave_path_ = name.data();
  // The slave is kept open here as well: on Linux the master reports a hang-up once the last slave
  // descriptor closes, and this one lets programs come and go.
  own_slave_ = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios tio{};
  if (own_slave_ < 0 || ::tcgetattr(own_slave_, &tio) != 0) {
    const int error = errno;
    close();
    errno = error;
    fail(slave_path_);
  }
  // Raw from the start: no echo, no CR/LF translation, before anyone opens the slave.
  ::cfmakeraw(&tio);
  ::tcsetattr(own_slave_, TCSANOW, &tio);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal() { close(); }

bool PseudoTerminal::is_open() const {
  // Either mutex would do for looking at the descriptor, since close() changes it holding both.
  const std::lock_guard lock(write_mutex_);
  return master_ >= 0;
}

// Empty stands alike for a time-out, an error and a closed terminal. The mutex is held while
// polling, so close() may wait as long as timeout_ms.
Bytes PseudoTerminal::read(std::size_t max_bytes, int timeout_ms) {
  const std::lock_guard lock(read_mutex_);
  if (master_ < 0) {
    return {};
  }
  pollfd entry{master_, POLLIN, 0};
  if (::poll(&entry, 1, timeout_ms) <= 0 || (entry.revents & POLLIN) == 0) {
    return {};
  }
  Bytes data(max_bytes);
  const ssize_t n = ::read(master_, data.data(), data.size());
  if (n <= 0) {
    return {};
  }
  data.resize(static_cast<std::size_t>(n));
  return data;
}

// False can mean that part of the data went out already.
bool PseudoTerminal::write(ByteView data) {
  const std::lock_guard lock(write_mutex_);
  if (master_ < 0) {
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  std::size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = ::write(master_, data.data() + written, data.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    // A full buffer (EAGAIN) or a signal (EINTR) is worth another try until the deadline, which
    // covers the whole write and not each piece.
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    pollfd entry{master_, POLLOUT, 0};
    ::poll(&entry, 1, 10);
  }
  return true;
}

void PseudoTerminal::close() {
  const std::scoped_lock lock(read_mutex_, write_mutex_);
  if (own_slave_ >= 0) {
    ::close(own_slave_);
    own_slave_ = -1;
  }
  if (master_ >= 0) {
    ::close(master_);
    // Marks it as closed, so a second call, such as the destructor's, does nothing.
    master_ = -1;
  }
}

}  // namespace tarnel::sim

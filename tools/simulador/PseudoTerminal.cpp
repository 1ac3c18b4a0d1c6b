/*
 * Opens a pseudo-terminal pair in raw mode and moves bytes through its master side, for a reader
 * and a writer that another thread may stop in mid-wait. Reading and writing have a mutex each, so
 * one of each can run at the same time. close() sets a flag, writes to a wake-up pipe that
 * wait_for() polls beside the master, and then takes both mutexes to release the descriptors.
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

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::system_category().message(errno));
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
  std::array<int, 2> wake{-1, -1};
  if (::pipe2(wake.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    fail("pipe2");
  }
  wake_read_ = wake[0];
  wake_write_ = wake[1];
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) {
    // close() makes system calls that may change errno, and fail() builds its message from errno,
    // so the value is carried across.
    const int error = errno;
    close();
    errno = error;
    fail("posix_openpt");
  }
  std::array<char, 128> name{};
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name.data(), name.size()) != 0) {
    const int error = errno;
    close();
    errno = error;
    fail("pseudo-terminal");
  }
  slave_path_ = name.data();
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

bool PseudoTerminal::is_open() const { return !closing_.load(); }

bool PseudoTerminal::wait_for(short events, int timeout_ms) const {
  std::array<pollfd, 2> entries{pollfd{master_, events, 0}, pollfd{wake_read_, POLLIN, 0}};
  // A time-out, a poll error and a pending close all count as not ready; the close wins even when
  // the master has data.
  if (::poll(entries.data(), entries.size(), timeout_ms) <= 0 || entries[1].revents != 0) {
    return false;
  }
  return (entries[0].revents & events) != 0;
}

Bytes PseudoTerminal::read(std::size_t max_bytes, int timeout_ms) {
  if (closing_.load()) {
    return {};
  }
  const std::lock_guard lock(read_mutex_);
  // Checked again under the lock, since close() may have finished while this thread waited for it
  // and left master_ at -1.
  if (closing_.load() || master_ < 0 || !wait_for(POLLIN, timeout_ms)) {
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

bool PseudoTerminal::write(ByteView data) {
  if (closing_.load()) {
    return false;
  }
  const std::lock_guard lock(write_mutex_);
  if (closing_.load() || master_ < 0) {
    return false;
  }
  // The second runs from the start of the call but is looked at only when a write makes no
  // progress.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  std::size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = ::write(master_, data.data() + written, data.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return false;
    }
    if (closing_.load() || std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    // The result is not needed: the loop tries the write again and rechecks the flag and the
    // deadline at least every 10 ms or so.
    wait_for(POLLOUT, 10);
  }
  return true;
}

void PseudoTerminal::close() {
  // The flag must be set before the locks are asked for, so that a thread entering read() or
  // write() turns back. The byte in the pipe is not read by anyone, so it stays visible to both
  // waits.
  closing_.store(true);
  if (wake_write_ >= 0) {
    const char wake = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wake_write_, &wake, 1);
  }
  const std::scoped_lock lock(read_mutex_, write_mutex_);
  for (int* fd : {&own_slave_, &master_, &wake_read_, &wake_write_}) {
    // The -1 lets the destructor call this again after an explicit close.
    if (*fd >= 0) {
      ::close(*fd);
      *fd = -1;
    }
  }
}

}  // namespace tarnel::sim

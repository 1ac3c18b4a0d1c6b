/*
 * Implements the serial port on termios, with poll supplying the time-outs because the descriptor
 * is non-blocking. Reads and writes each hold their own mutex, so they can overlap, while opening
 * and closing take both and so have the descriptor to themselves. Closing raises a flag and writes
 * a byte to a pipe that the reader also polls, which ends a waiting read early. The pipe lives as
 * long as the object, and the next open empties it. Failures surface as SerialError, while a quiet
 * line or an interrupted read yields an empty result.
 */
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstring>
#include <system_error>

#include "link/SerialPortPosix.h"
#include "link/link_constants.h"

namespace tarnel {

namespace {

std::string errno_text(int error) {
  return std::system_category().message(error) + " (errno " + std::to_string(error) + ")";
}

[[noreturn]] void throw_errno(int error) { throw SerialError(errno_text(error)); }

speed_t speed_of(int baudrate) {
  switch (baudrate) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
#ifdef B460800
    case 460800: return B460800;
#endif
#ifdef B921600
    case 921600: return B921600;
#endif
    default: throw SerialError("velocidad no admitida: " + std::to_string(baudrate) + " baudios");
  }
}

void configure(int fd, int baudrate) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) {
    throw_errno(errno);
  }
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  // CLOCAL ignores the modem status lines, so a missing carrier neither blocks nor hangs up the
  // port; CREAD enables the receiver.
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  // Non-blocking reads: the time-out comes from poll.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  // An unsupported rate throws here, before tcsetattr, so the device keeps its previous settings.
  const speed_t speed = speed_of(baudrate);
  if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) {
    throw_errno(errno);
  }
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
    throw_errno(errno);
  }
}

// Rounds rather than truncates, so a product just under a whole number does not lose a
// millisecond; 0.05 s gives 50.
int milliseconds(double seconds) { return static_cast<int>(std::lround(seconds * 1000.0)); }

constexpr const char* HANGUP_TEXT = "el dispositivo se ha desconectado";

}  // namespace

std::unique_ptr<SerialPort> make_serial_port() { return std::make_unique<SerialPortPosix>(); }

SerialPortPosix::SerialPortPosix() {
  std::array<int, 2> wake{-1, -1};
  if (::pipe2(wake.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    throw_errno(errno);
  }
  wake_read_ = wake[0];
  wake_write_ = wake[1];
}

SerialPortPosix::~SerialPortPosix() {
  for (const int fd : {fd_.exchange(-1), wake_read_, wake_write_}) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
}

void SerialPortPosix::open(const std::string& path, int baudrate) {
  const std::scoped_lock lock(read_mutex_, write_mutex_);
  if (fd_.load() >= 0) {
    throw SerialError("el puerto ya esta abierto");
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    throw_errno(errno);
  }
  // The descriptor is not in fd_ yet, so neither close() nor the destructor would release it if
  // configuring fails.
  try {
    configure(fd, baudrate);
  } catch (...) {
    ::close(fd);
    throw;
  }
  // A wake-up left by an earlier close.
  std::array<char, 16> drained{};
  // Ends when the non-blocking pipe is empty. A byte left behind would make each later read return
  // at once with nothing.
  while (::read(wake_read_, drained.data(), drained.size()) > 0) {
  }
  fd_.store(fd);
  closing_.store(false);
}

Bytes SerialPortPosix::read(std::size_t max_bytes) {
  // Checked before locking so that a looping reader stops competing with close() for the mutex,
  // and again afterwards because closing may begin while this thread waits for it.
  if (closing_.load()) {
    throw SerialError("el puerto esta cerrado");
  }
  const std::lock_guard lock(read_mutex_);
  const int fd = fd_.load();
  if (fd < 0 || closing_.load()) {
    throw SerialError("el puerto esta cerrado");
  }
  std::array<pollfd, 2> entries{pollfd{fd, POLLIN, 0}, pollfd{wake_read_, POLLIN, 0}};
  const int ready = ::poll(entries.data(), entries.size(), milliseconds(READ_TIMEOUT_SECONDS));
  const pollfd& entry = entries[0];
  if (ready < 0) {
    if (errno == EINTR) {
      return {};
    }
    throw_errno(errno);
  }
  if (ready == 0 || entries[1].revents != 0) {
    return {};  // nothing yet, or a close is waiting for this read to end
  }
  if ((entry.revents & POLLNVAL) != 0) {
    throw SerialError("descriptor de puerto no valido");
  }
  // Tested ahead of hang-up, so bytes that arrived before the far end went are still delivered;
  // the loss is reported by a later read.
  if ((entry.revents & POLLIN) != 0) {
    Bytes data(max_bytes);
    const ssize_t n = ::read(fd, data.data(), data.size());
    if (n > 0) {
      data.resize(static_cast<std::size_t>(n));
      return data;
    }
    if (n == 0) {
      // Readable but empty: the far end has gone.
      throw SerialError(HANGUP_TEXT);
    }
    if (errno == EAGAIN || errno == EINTR) {
      return {};
    }
    throw_errno(errno);
  }
  // POLLHUP or POLLERR without data.
  throw SerialError(HANGUP_TEXT);
}

std::size_t SerialPortPosix::write(ByteView data) {
  const std::lock_guard lock(write_mutex_);
  const int fd = fd_.load();
  if (fd < 0) {
    throw SerialError("el puerto esta cerrado");
  }
  using Steady = std::chrono::steady_clock;
  const auto deadline = Steady::now() + std::chrono::milliseconds(milliseconds(WRITE_TIMEOUT_SECONDS));
  std::size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno != EAGAIN) {
      throw_errno(errno);
    }
    // The deadline is set once, so partial writes do not extend it: with 60 of 100 ms used, poll
    // waits at most 40.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    if (left <= 0) {
      return written;  // write time-out
    }
    pollfd entry{fd, POLLOUT, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) {
      throw_errno(errno);
    }
    // If POLLOUT is set as well, the loop tries again and lets write() report the error.
    if (ready > 0 && (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (entry.revents & POLLOUT) == 0) {
      throw SerialError(HANGUP_TEXT);
    }
  }
  // Reached only once the whole buffer was accepted; a timed-out write returns without draining.
  while (::tcdrain(fd) != 0) {
    if (errno != EINTR) {
      throw_errno(errno);
    }
  }
  return written;
}

void SerialPortPosix::discard_buffers() {
  // The write lock alone keeps fd_ fixed, since changing it takes both, and a waiting read does
  // not delay the flush.
  const std::lock_guard lock(write_mutex_);
  const int fd = fd_.load();
  if (fd >= 0 && ::tcflush(fd, TCIOFLUSH) != 0) {
    throw_errno(errno);
  }
}

void SerialPortPosix::close() {
  // The flag must precede the wake-up: a reader roused first could loop and take the lock again.
  closing_.store(true);
  const char wake = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(wake_write_, &wake, 1);
  const std::scoped_lock lock(read_mutex_, write_mutex_);
  // A port already closed yields -1 here, which skips the system call.
  const int fd = fd_.exchange(-1);
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) {
    // Linux releases the descriptor even when close reports an error.
    throw_errno(errno);
  }
}

}  // namespace tarnel

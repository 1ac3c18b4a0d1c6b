#pragma once
// One serial port: 8N1, no flow control, timed reads and writes. Implemented with
// termios on POSIX and the comm API on Windows; the platform is chosen by CMake.

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

#include "foundations/byte_helpers.h"

namespace tarnel {

// Any failure of the port; what() is the system's text, ready for a log line.
class SerialError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// All members may be called from different threads at once: reads, writes and
// close are serialised inside, and one write call never interleaves with another.
class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // 8 data bits, no parity, 1 stop bit, no XON/XOFF, RTS/CTS or DSR/DTR flow control.
  virtual void open(const std::string& path, int baudrate) = 0;
  virtual bool is_open() const = 0;
  // Up to max_bytes; waits at most the read time-out (0.05 s) and returns what
  // arrived, possibly nothing. A vanished far end (hang-up, 0-byte read, EIO) throws.
  virtual Bytes read(std::size_t max_bytes) = 0;
  // The whole buffer in one call, then flushed; waits at most the write time-out
  // (0.1 s). Returns the bytes written, fewer when the time-out struck.
  virtual std::size_t write(ByteView data) = 0;
  // Drops what the driver holds in both directions.
  virtual void discard_buffers() = 0;
  // Closing a closed port does nothing.
  virtual void close() = 0;
};

// The platform's port, opened at `path`; throws SerialError.
std::unique_ptr<SerialPort> open_serial_port(const std::string& path, int baudrate);

// The platform's port, not yet opened (each platform file defines it).
std::unique_ptr<SerialPort> make_serial_port();

}  // namespace tarnel

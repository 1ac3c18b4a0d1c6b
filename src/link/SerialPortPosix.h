#pragma once
// termios + poll. Opens real serial ports and pseudo-terminals alike.

#include <atomic>
#include <mutex>

#include "link/SerialPort.h"

namespace tarnel {

class SerialPortPosix final : public SerialPort {
 public:
  // Throws SerialError when the wake-up pipe cannot be made.
  SerialPortPosix();
  ~SerialPortPosix() override;
  SerialPortPosix(const SerialPortPosix&) = delete;
  SerialPortPosix& operator=(const SerialPortPosix&) = delete;

  void open(const std::string& path, int baudrate) override;
  bool is_open() const override { return fd_.load() >= 0; }
  Bytes read(std::size_t max_bytes) override;
  std::size_t write(ByteView data) override;
  void discard_buffers() override;
  void close() override;

 private:
  // fd_ changes only with both mutexes held, so a read or write in progress
  // never sees its descriptor closed (and reused) under it. A read waits on the
  // wake-up pipe too, and takes no lock once closing has begun: a reader that
  // loops cannot keep close() waiting.
  std::atomic<int> fd_{-1};
  std::atomic<bool> closing_{false};
  int wake_read_ = -1;   // both fixed from construction on
  int wake_write_ = -1;
  std::mutex read_mutex_;
  std::mutex write_mutex_;
};

}  // namespace tarnel

#pragma once
// Win32 comm API with overlapped I/O, so that a read waiting for its time-out
// never holds back a write from another thread.

#include <mutex>

#include "link/SerialPort.h"

namespace tarnel {

class SerialPortWin final : public SerialPort {
 public:
  SerialPortWin() = default;
  ~SerialPortWin() override;
  SerialPortWin(const SerialPortWin&) = delete;
  SerialPortWin& operator=(const SerialPortWin&) = delete;

  void open(const std::string& path, int baudrate) override;
  bool is_open() const override;
  Bytes read(std::size_t max_bytes) override;
  std::size_t write(ByteView data) override;
  void discard_buffers() override;
  void close() override;

 private:
  // A HANDLE; void* keeps <windows.h> out of this header. Changed only with
  // both mutexes held.
  void* handle_ = nullptr;
  mutable std::mutex read_mutex_;
  mutable std::mutex write_mutex_;
};

}  // namespace tarnel

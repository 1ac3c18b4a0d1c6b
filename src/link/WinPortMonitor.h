#pragma once
// Windows device-change notifications for the COM port interface class,
// received by a message-only window on a thread of its own, which sets an
// event that wait() blocks on.

#include <memory>
#include <thread>

#include "link/PortChangeMonitor.h"

namespace tarnel {

class WinPortMonitor final : public PortChangeMonitor {
 public:
  // Null when the window or the registration cannot be made.
  static std::unique_ptr<WinPortMonitor> create();
  ~WinPortMonitor() override;
  WinPortMonitor(const WinPortMonitor&) = delete;
  WinPortMonitor& operator=(const WinPortMonitor&) = delete;

  bool wait(double seconds) override;
  void interrupt() override;

 private:
  WinPortMonitor() = default;
  void run(void* ready_event);

  // Win32 handles, kept as void* so that this header needs no <windows.h>.
  void* change_event_ = nullptr;
  void* interrupt_event_ = nullptr;
  void* window_ = nullptr;
  bool registered_ = false;
  std::thread thread_;
};

}  // namespace tarnel

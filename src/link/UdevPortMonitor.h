#pragma once
// udev's monitor of the "tty" subsystem: the events udevd sends once a port's
// device node is ready, or the kernel's own when no udevd runs (containers,
// minimal systems). An eventfd ends a wait from another thread.

#include <memory>

#include "link/PortChangeMonitor.h"

struct udev;
struct udev_monitor;

namespace tarnel {

class UdevPortMonitor final : public PortChangeMonitor {
 public:
  // Null when udev or its netlink socket is not available.
  static std::unique_ptr<UdevPortMonitor> create();
  ~UdevPortMonitor() override;
  UdevPortMonitor(const UdevPortMonitor&) = delete;
  UdevPortMonitor& operator=(const UdevPortMonitor&) = delete;

  bool wait(double seconds) override;
  void interrupt() override;

 private:
  UdevPortMonitor(udev* context, udev_monitor* monitor, int wake_fd);
  // Takes every queued event; true when one was about a port.
  bool drain_events();

  udev* context_;
  udev_monitor* monitor_;
  int wake_fd_;
};

}  // namespace tarnel

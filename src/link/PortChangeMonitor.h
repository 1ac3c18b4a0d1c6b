#pragma once
// Word from the operating system that serial ports came or went, so that
// discovery lists the ports only when something changed instead of every
// quarter of a second. udev's monitor on Linux, device-change notifications
// on Windows; absent elsewhere, and then discovery polls as before.

#include <memory>

namespace tarnel {

class PortChangeMonitor {
 public:
  virtual ~PortChangeMonitor() = default;

  // Blocks for up to `seconds`. True as soon as the system reports a serial
  // port added or removed; false when the time ran out or interrupt() was called.
  virtual bool wait(double seconds) = 0;
  // Ends the wait under way, or the next one, at once. Any thread.
  virtual void interrupt() = 0;
};

// The system's monitor, or null when the system offers none (or it cannot be
// set up, e.g. without netlink), in which case discovery keeps polling.
std::unique_ptr<PortChangeMonitor> system_port_monitor();

}  // namespace tarnel

#pragma once
// USB details of a tty from Linux sysfs, read the way pyserial reads them, so the
// location and hardware id texts match what other tools show for the same port.

#include <filesystem>
#include <optional>
#include <string>

namespace tarnel {

struct UsbSysfsInfo {
  int vid = 0;
  int pid = 0;
  std::optional<std::string> serial_number;
  std::string location;  // "1-1.2", or "1-1.2:1.0" for a multi-interface device
  std::optional<std::string> product;
  // "USB VID:PID=10C4:EA60 SER=0001 LOCATION=1-1.2"
  std::string hwid;
};

// Details of `tty_name` (e.g. "ttyUSB0") under `class_tty` (normally
// /sys/class/tty); nothing when the tty is not a USB device.
std::optional<UsbSysfsInfo> read_usb_sysfs(const std::filesystem::path& class_tty, const std::string& tty_name);

}  // namespace tarnel

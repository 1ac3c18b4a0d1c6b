/*
 * Finds the USB device behind a tty by resolving its sysfs links and climbing the directory tree,
 * then reads the device's attribute files. The subsystem tells how many levels to climb. A tty of
 * another subsystem, or one without readable ids, gives nothing; a missing serial or product only
 * leaves that field absent.
 */
#include "link/usb_sysfs.h"

#include <charconv>
#include <fstream>
#include <system_error>

#include "foundations/text.h"
#include "link/receiver_ports.h"
#include "link/text_decoding.h"

namespace tarnel {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> read_line(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) {
    return std::nullopt;
  }
  return std::string(trim_blanks(line));
}

std::optional<int> read_number(const fs::path& file, int base) {
  const auto text = read_line(file);
  if (!text || text->empty()) {
    return std::nullopt;
  }
  int value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value, base);
  // from_chars stops at the first character that is no digit of the base, so the end check is what
  // rejects a number followed by other text.
  if (error != std::errc() || end != text->data() + text->size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<UsbSysfsInfo> read_usb_sysfs(const fs::path& class_tty, const std::string& tty_name) {
  std::error_code ec;
  // The links must be resolved first: the parent_path() steps below work on the text of the path
  // and mean something only on the real device tree.
  const fs::path device_path = fs::canonical(class_tty / tty_name / "device", ec);
  if (ec) {
    return std::nullopt;
  }
  const std::string subsystem = fs::canonical(device_path / "subsystem", ec).filename().string();
  if (ec) {
    return std::nullopt;
  }
  // usb-serial drivers (cp210x, ftdi_sio) hang one level below the interface; cdc-acm is the interface.
  fs::path interface_path;
  if (subsystem == "usb-serial") {
    interface_path = device_path.parent_path();
  } else if (subsystem == "usb") {
    interface_path = device_path;
  } else {
    return std::nullopt;
  }
  // For ".../1-1.2/1-1.2:1.0/ttyUSB0" the interface is "1-1.2:1.0" and the device "1-1.2", whose
  // directory holds the ids.
  const fs::path usb_device_path = interface_path.parent_path();
  const auto vid = read_number(usb_device_path / "idVendor", 16);
  const auto pid = read_number(usb_device_path / "idProduct", 16);
  if (!vid || !pid) {
    return std::nullopt;
  }
  UsbSysfsInfo info;
  info.vid = *vid;
  info.pid = *pid;
  info.serial_number = read_line(usb_device_path / "serial");
  info.product = read_line(usb_device_path / "product");
  const int interfaces = read_number(usb_device_path / "bNumInterfaces", 10).value_or(1);
  // Several interfaces can each have a tty, so the interface name tells them apart; an unreadable
  // count is taken as one interface.
  info.location = (interfaces > 1 ? interface_path : usb_device_path).filename().string();
  info.hwid = "USB VID:PID=" + usb_id_text(info.vid, info.pid);
  if (info.serial_number) {
    info.hwid += " SER=" + *info.serial_number;
  }
  info.hwid += " LOCATION=" + info.location;
  return info;
}

}  // namespace tarnel

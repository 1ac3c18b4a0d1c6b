/*
 * Narrows a port list to the likeliest receivers and builds the text that identifies a port.
 * Candidates are tried from the strictest test to the loosest, and the first test with a match
 * decides alone. The identity likewise uses the first non-empty detail, after trimming and
 * upper-casing, so the same device compares equal whatever its letter case.
 */
#include "link/receiver_ports.h"

#include <algorithm>

#include "foundations/text.h"
#include "link/link_constants.h"
#include "link/text_decoding.h"

namespace tarnel {

namespace {

std::string identity_part(const std::optional<std::string>& text) {
  return text ? ascii_upper(trim_blanks(*text)) : std::string();
}

// Fills from the last digit backwards, so 0x10C4 writes 4, C, 0, 1; bits above the low 16 are
// dropped.
std::string hex4(int value) {
  constexpr char digits[] = "0123456789ABCDEF";
  std::string out(4, '0');
  for (int i = 3; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = digits[value & 0xF];
    value >>= 4;
  }
  return out;
}

}  // namespace

std::string usb_id_text(int vid, int pid) { return hex4(vid) + ":" + hex4(pid); }

bool _is_tarnel_usb_port(const PortInfo& port) {
  static const std::string expected = _normalized_usb_text(std::string(TARNEL_USB_PRODUCT));
  return _normalized_usb_text(port.product) == expected;
}

bool _is_cp210x_usb_port(const PortInfo& port) {
  // An absent vid or pid compares unequal to any number, so a port without USB ids is not matched.
  return port.vid == CP210X_USB_VID && port.pid == CP210X_USB_PID;
}

std::vector<PortInfo> _receiver_port_candidates(const std::vector<PortInfo>& ports) {
  std::vector<PortInfo> by_descriptor;
  std::copy_if(ports.begin(), ports.end(), std::back_inserter(by_descriptor), _is_tarnel_usb_port);
  if (!by_descriptor.empty()) {
    return by_descriptor;
  }
  std::vector<PortInfo> by_id;
  std::copy_if(ports.begin(), ports.end(), std::back_inserter(by_id), _is_cp210x_usb_port);
  if (!by_id.empty()) {
    return by_id;
  }
  return ports;
}

std::string _usb_port_identity(const PortInfo& port) {
  const std::string serial = identity_part(port.serial_number);
  const std::string location = identity_part(port.location);
  const std::string hwid = identity_part(port.hwid);
  const std::string device = identity_part(port.device);
  const std::string usb_type =
      port.vid && port.pid ? usb_id_text(*port.vid, *port.pid) : std::string("USB");
  // The serial number goes first because it stays with the device, while the location changes with
  // the socket it is plugged into.
  if (!serial.empty()) {
    return usb_type + ":SN=" + serial;
  }
  if (!location.empty()) {
    return usb_type + ":LOC=" + location;
  }
  if (!hwid.empty()) {
    return usb_type + ":HWID=" + hwid;
  }
  return "PORT=" + device;
}

}  // namespace tarnel

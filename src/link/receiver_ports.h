#pragma once
// Which ports may hold the receiver, and the identity that follows a receiver
// from one port name to the next.

#include <optional>
#include <string>
#include <vector>

#include "link/PortInfo.h"

namespace tarnel {

// Absent as empty, white-space runs as one space, trimmed, Unicode case-folded.
// Defined in the enumeration file, the one place with Unicode tables (Qt).
std::string _normalized_usb_text(const std::optional<std::string>& text);

// The product string matches "TARNEL Receptor" once normalised.
bool _is_tarnel_usb_port(const PortInfo& port);
// The receiver's CP210x vendor and product id.
bool _is_cp210x_usb_port(const PortInfo& port);
// The ports matching by descriptor, else the CP210x ports, else every port.
std::vector<PortInfo> _receiver_port_candidates(const std::vector<PortInfo>& ports);
// Vendor and product id as "10C4:EA60": 4 upper-case hexadecimal digits each.
std::string usb_id_text(int vid, int pid);

// "{usb_type}:SN=...", ":LOC=...", ":HWID=..." or "PORT={DEVICE}".
std::string _usb_port_identity(const PortInfo& port);

}  // namespace tarnel

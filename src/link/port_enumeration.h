#pragma once
// The serial ports of this computer, plus the extra ports named in the
// environment variable TARNEL_PUERTOS_EXTRA (receivers behind socat/ser2net,
// the simulator's pseudo-terminal).

#include <optional>
#include <string_view>
#include <vector>

#include "link/PortInfo.h"

namespace tarnel {

inline constexpr const char* PUERTOS_EXTRA_VARIABLE = "TARNEL_PUERTOS_EXTRA";
#ifdef _WIN32
inline constexpr char PUERTOS_EXTRA_SEPARATOR = ';';
#else
inline constexpr char PUERTOS_EXTRA_SEPARATOR = ':';
#endif

// The system's ports followed by the extra ones; fits PortEnumerator.
std::optional<std::vector<PortInfo>> enumerate_serial_ports();

// Ports with only `device` set, one per non-empty item of `value`.
std::vector<PortInfo> extra_ports(std::string_view value, char separator = PUERTOS_EXTRA_SEPARATOR);

}  // namespace tarnel

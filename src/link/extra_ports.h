#pragma once
// The extra ports named in the environment variable TARNEL_PUERTOS_EXTRA
// (receivers behind socat/ser2net, the simulator's pseudo-terminal or, under
// Wine, the COM port it is mapped to), appended to the system's ports.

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

// Ports with only `device` set, one per non-empty item of `value`.
std::vector<PortInfo> extra_ports(std::string_view value, char separator = PUERTOS_EXTRA_SEPARATOR);

// The ports of TARNEL_PUERTOS_EXTRA; none when it is not set.
std::vector<PortInfo> extra_ports_from_environment();

}  // namespace tarnel

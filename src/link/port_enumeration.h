#pragma once
// The serial ports of this computer, plus the extra ports named in the
// environment variable TARNEL_PUERTOS_EXTRA (receivers behind socat/ser2net,
// the simulator's pseudo-terminal).

#include <optional>
#include <vector>

#include "link/PortInfo.h"
#include "link/extra_ports.h"

namespace tarnel {

// The system's ports followed by the extra ones; fits PortEnumerator.
std::optional<std::vector<PortInfo>> enumerate_serial_ports();

}  // namespace tarnel

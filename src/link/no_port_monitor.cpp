// Systems without a port monitor of ours: discovery polls.

#include "link/PortChangeMonitor.h"

namespace tarnel {

std::unique_ptr<PortChangeMonitor> system_port_monitor() { return nullptr; }

}  // namespace tarnel

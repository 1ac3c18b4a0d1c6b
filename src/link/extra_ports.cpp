/*
 * Splits a list of device names at each separator into one port per non-empty item, in list order.
 */
#include "link/extra_ports.h"

#include <string>

#include "foundations/environment.h"

namespace tarnel {

std::vector<PortInfo> extra_ports(std::string_view value, char separator) {
  std::vector<PortInfo> ports;
  while (!value.empty()) {
    const auto end = value.find(separator);
    const std::string_view item = value.substr(0, end);
    if (!item.empty()) {
      PortInfo port;
      port.device = std::string(item);
      ports.push_back(std::move(port));
    }
    // Stops at the last item: npos + 1 would wrap to 0, so remove_prefix would drop nothing and
    // the loop would never end.
    if (end == std::string_view::npos) {
      break;
    }
    value.remove_prefix(end + 1);
  }
  return ports;
}

std::vector<PortInfo> extra_ports_from_environment() {
  if (const auto value = environment_text(PUERTOS_EXTRA_VARIABLE)) {
    return extra_ports(*value);
  }
  return {};
}

}  // namespace tarnel

#pragma once
// One serial port as the enumeration lists it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnel {

struct PortInfo {
  std::string device;  // the name the port is opened by
  std::optional<int> vid;
  std::optional<int> pid;
  std::optional<std::string> serial_number;
  std::optional<std::string> location;
  std::optional<std::string> hwid;
  std::optional<std::string> product;
};

// The ports present now; nullopt when enumeration is unavailable.
using PortEnumerator = std::function<std::optional<std::vector<PortInfo>>()>;

}  // namespace tarnel

#pragma once
// A start-up step that failed: the database could not be loaded, a service
// could not be built or started. The text is the user's message, Spanish, and
// names what failed (the database file, the service) and why.

#include <stdexcept>
#include <string>

namespace tarnel {

class StartupError : public std::runtime_error {
 public:
  explicit StartupError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace tarnel

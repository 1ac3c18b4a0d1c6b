/*
 * Copies a getenv result into a string; set-but-empty stays distinct from unset.
 */
#include <cstdlib>

#include "foundations/environment.h"

namespace tarnel {

std::optional<std::string> environment_text(const char* name) {
  if (const char* value = std::getenv(name)) {
    return value;
  }
  return std::nullopt;
}

}  // namespace tarnel

#pragma once
// Environment variables as UTF-8 text. On Windows the narrow environment is in
// the ANSI code page, so a folder such as C:\Users\José would come back
// mangled; the wide one is read instead.

#include <optional>
#include <string>

namespace tarnel {

// The variable's value, or nothing when it is not set.
std::optional<std::string> environment_text(const char* name);

}  // namespace tarnel

#pragma once
// The run mode: the command-line argument, else TARNEL_MODO, else "usuario".

#include <optional>
#include <string>
#include <string_view>

namespace tarnel {

struct ModeChoice {
  std::string modo;          // "usuario" or "debug"
  std::optional<int> exit;   // set when the program must end now (help: 0, bad command line: 2)
};

// Only the environment variable's case does not matter; a bad argument prints
// the usage on stderr and asks for exit status 2.
ModeChoice parse_args(int argc, const char* const* argv, std::optional<std::string_view> tarnel_modo);
// The default taken from TARNEL_MODO: lowercased, "usuario" unless it is "debug".
std::string default_mode(std::optional<std::string_view> tarnel_modo);

}  // namespace tarnel

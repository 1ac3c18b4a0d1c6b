#pragma once
// Turns the receiver's byte stream into logger packets and receiver answers.
// Framers are pure: they own their buffer and report through callbacks, so they
// are tested and fuzzed without a port.

#include <cstddef>
#include <functional>
#include <string>

#include "foundations/byte_helpers.h"

namespace tarnel {

struct FramerEvents {
  std::function<void(const Bytes&)> packet;
  // BTD name answer, decoded as UTF-8.
  std::function<void(const std::string&)> name;
  // RFSTAR role line: trimmed, upper case.
  std::function<void(const std::string&)> role;
  // RFSTAR version line: trimmed.
  std::function<void(const std::string&)> version;
  std::function<void(const std::string&)> log;
};

class Framer {
 public:
  virtual ~Framer() = default;
  // Appends the bytes and reports everything complete they hold. A callback
  // that throws leaves the framer consistent: its bytes are already removed.
  virtual void feed(ByteView data) = 0;
  // Bytes waiting for the rest of a frame; never more than FRAMER_BUFFER_LIMIT
  // once feed has returned.
  virtual std::size_t buffered() const = 0;
};

}  // namespace tarnel

/*
 * Cuts the fuzzer's bytes into reads for an RfstarFramer and aborts when a reported packet, role
 * or version breaks its limits.
 */
#include "fuzz_framer_checks.h"
#include "foundations/constants.h"
#include "link/RfstarFramer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnel;
  FramerEvents events;
  events.packet = [](const Bytes& packet) {
    fuzz::check(!packet.empty() && packet.size() <= static_cast<std::size_t>(MAX_PAYLOAD_RFSTAR));
  };
  events.role = [](const std::string& role) { fuzz::check(role.find('\n') == std::string::npos); };
  events.version = [](const std::string& version) { fuzz::check(version.find('\n') == std::string::npos); };
  events.log = [](const std::string&) {};
  // Built anew for each input, so no bytes buffered from an earlier one carry over.
  RfstarFramer framer(events);
  fuzz::feed_in_pieces(framer, data, size);
  return 0;
}

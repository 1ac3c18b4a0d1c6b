#include "fuzz_framer_checks.h"
#include "link/BtdFramer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnel;
  FramerEvents events;
  // N has at most three digits and counts the leading byte.
  events.packet = [](const Bytes& packet) { fuzz::check(packet.size() <= 998); };
  events.name = [](const std::string& name) { fuzz::check(name.find("\r\n") == std::string::npos); };
  events.log = [](const std::string&) {};
  BtdFramer framer(events);
  fuzz::feed_in_pieces(framer, data, size);
  return 0;
}

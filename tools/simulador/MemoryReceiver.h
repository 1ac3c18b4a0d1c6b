#pragma once
// A "btd" receiver at the far end of an in-memory serial line: the program
// opens it through `opener()` as it opens a real port. It answers the identity
// query, cuts the packets the program sends to loggers out of their frames,
// and frames logger packets for the program to read. Benchmarks and tests use
// it where a pseudo-terminal would only add latency.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "ReceiverCommandParser.h"
#include "foundations/byte_helpers.h"
#include "link/SerialConnection.h"

namespace tarnel::sim {

class MemoryReceiver {
 public:
  using PacketHandler = std::function<void(const Bytes&)>;

  explicit MemoryReceiver(std::string name = "TARNEL");
  MemoryReceiver(const MemoryReceiver&) = delete;
  MemoryReceiver& operator=(const MemoryReceiver&) = delete;

  // Opens ports on this receiver (the path and the speed are not looked at).
  SerialPortOpener opener();

  // Packets for loggers go to the handler on the writing thread; without one they are kept.
  void set_packet_handler(PacketHandler handler);
  // The packets kept since the last call.
  std::vector<Bytes> take_packets();
  // A logger packet in the btd frame, for the program to read.
  void send_packet(const Bytes& packet);
  // From now on the port's reads fail, as with an unplugged receiver.
  void unplug();

 private:
  friend class MemoryPort;
  struct Line;
  std::shared_ptr<Line> line_;
};

}  // namespace tarnel::sim

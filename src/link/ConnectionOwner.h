#pragma once
// What a SerialConnection needs from whoever owns it. Kept in link so that the
// link never depends on the synchronisation engine.

#include <string>

#include "foundations/byte_helpers.h"

namespace tarnel {

class SerialConnection;

class ConnectionOwner {
 public:
  virtual ~ConnectionOwner() = default;
  // One log line; called from reader and scan threads.
  virtual void log(const std::string& text) = 0;
  // One logger packet, on the reader thread (or the activating thread) under
  // the connection's packet lock.
  virtual void process_packet(const Bytes& packet) = 0;
  // The connection cannot go on; the owner closes it. `connection` may be null
  // when the caller is not a connection.
  virtual void mark_connection_dead(const std::string& reason, const SerialConnection* connection) = 0;
};

}  // namespace tarnel

#pragma once
// How the synchronisation engine plugs into the receiver link. The link calls
// these from its scan thread and from the reader thread of the current connection.

#include "foundations/byte_helpers.h"

namespace tarnel {

class SyncHooks {
 public:
  virtual ~SyncHooks() = default;
  virtual void process_packet(const Bytes& packet) = 0;   // every packet of the current connection
  virtual bool b_sincronizando() const = 0;               // read without the lock
  virtual void _vigilar_sincronizacion() = 0;             // one watchdog step
  virtual void _reset_sync_state() = 0;                   // called under the sync lock
};

}  // namespace tarnel

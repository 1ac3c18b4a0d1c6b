#pragma once
// A pseudo-terminal pair in raw mode. The simulator keeps a slave descriptor of
// its own open, so the program under test may close and reopen the slave freely
// without the master reading EIO; closing the master looks like an unplug.

#include <atomic>
#include <mutex>
#include <string>

#include "foundations/byte_helpers.h"

namespace tarnel::sim {

class PseudoTerminal {
 public:
  // Throws std::runtime_error when no pseudo-terminal can be had.
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // The path the program under test opens ("/dev/pts/N").
  const std::string& slave_path() const { return slave_path_; }
  bool is_open() const;

  // Up to max_bytes from the master, waiting at most timeout_ms; nothing on
  // time-out or once closed. A close from another thread ends the wait at once.
  Bytes read(std::size_t max_bytes, int timeout_ms);
  // All bytes in one piece (writes from several threads never interleave);
  // false once closed or when the far side stops reading for a second.
  bool write(ByteView data);
  // Closes the master and the own slave descriptor, promptly whatever a reader
  // or a writer is doing: their waits watch a wake-up pipe, and once closing has
  // begun neither takes its lock again, so a reader that loops cannot starve it.
  void close();

 private:
  // Waits for `events` on the master or for a close; true when the master is ready.
  bool wait_for(short events, int timeout_ms) const;

  mutable std::mutex read_mutex_;
  mutable std::mutex write_mutex_;
  std::atomic<bool> closing_{false};
  int master_ = -1;
  int own_slave_ = -1;
  int wake_read_ = -1;
  int wake_write_ = -1;
  std::string slave_path_;
};

}  // namespace tarnel::sim

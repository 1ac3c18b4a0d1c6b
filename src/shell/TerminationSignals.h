#pragma once
// SIGTERM and SIGINT (a session logout, kill, Ctrl+C in a terminal) run the
// normal shutdown instead of ending the process on the spot. The handler only
// writes one byte to a socket pair; the user-interface thread sees it through
// the event loop and calls the callback there. Windows has no such signals
// for a windowed program: there this does nothing.
//
// One instance at a time; it restores the previous handlers when it goes.

#include <functional>
#include <memory>

namespace tarnel {

class TerminationSignals {
 public:
  // Needs the QApplication. Signals that arrive before a callback is set, or
  // before the event loop runs, wait in the socket pair.
  TerminationSignals();
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // Runs on the user-interface thread, once per batch of signals.
  void on_signal(std::function<void()> callback);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarnel

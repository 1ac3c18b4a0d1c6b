#pragma once
// A ReceiverLink with counting hooks and recorded callbacks, as the link tests
// drive it: on Linux against simulated receivers on pseudo-terminals, on
// Windows against the simulator behind a COM port.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundations/Clock.h"
#include "link/PortInfo.h"
#include "link/ReceiverLink.h"
#include "link/link_constants.h"
#include "link_test_support.h"

namespace tarnel::test {

class LinkUnderTest {
 public:
  // Without an enumerator the link lists the ports the test sets.
  explicit LinkUnderTest(std::shared_ptr<Clock> clock, PortEnumerator enumerator = {})
      : link(
            hooks, sync_lock, [this](const std::string& line) { logs.add(line); }, [] {},
            [this](bool connected) { record_state(connected); },
            enumerator ? std::move(enumerator) : PortEnumerator([this] { return listed(); }), std::move(clock)) {}

  void set_ports(std::vector<PortInfo> ports) {
    const std::lock_guard lock(mutex_);
    ports_ = std::move(ports);
  }
  std::vector<bool> states() const {
    const std::lock_guard lock(mutex_);
    return states_;
  }

  CountingHooks hooks;
  std::recursive_mutex sync_lock;
  Lines logs;

 private:
  std::optional<std::vector<PortInfo>> listed() const {
    const std::lock_guard lock(mutex_);
    return ports_;
  }
  void record_state(bool connected) {
    const std::lock_guard lock(mutex_);
    states_.push_back(connected);
  }

  mutable std::mutex mutex_;
  std::vector<PortInfo> ports_;
  std::vector<bool> states_;

 public:
  ReceiverLink link;  // last: destroyed first
};

// Lets a new port settle and runs one pass.
inline void settle_and_scan(ReceiverLink& link, ScaledClock& clock) {
  link._scan_once();
  clock.advance(USB_PORT_SETTLE_SECONDS + 0.1);
  link._scan_once();
}

}  // namespace tarnel::test

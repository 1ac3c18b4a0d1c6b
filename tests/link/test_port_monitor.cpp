// Discovery driven by the system's word on ports coming and going: ports are
// listed only after a change, the search pauses until the next port may be
// probed, and a port that opens but never answers is probed less and less.

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "SimulatedReceiver.h"
#include "link/PortRecords.h"
#include "link/ReceiverLink.h"
#include "link/UdevPortMonitor.h"
#include "link/link_constants.h"
#include "link/receiver_ports.h"
#include "link_test_support.h"
#include "support/ManualClock.h"

namespace tarnel {
namespace {

using test::eventually;

// A monitor the test speaks for: a wait ends when the test reports a change
// or when the link interrupts it; it never ends by time.
class TestPortMonitor final : public PortChangeMonitor {
 public:
  bool wait(double) override {
    std::unique_lock lock(mutex_);
    ++waits_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return change_ || interrupted_; });
    const bool change = change_;
    change_ = false;
    interrupted_ = false;
    return change;
  }
  void interrupt() override {
    const std::lock_guard lock(mutex_);
    interrupted_ = true;
    changed_.notify_all();
  }
  void report_change() {
    const std::lock_guard lock(mutex_);
    change_ = true;
    changed_.notify_all();
  }
  int waits() const {
    const std::lock_guard lock(mutex_);
    return waits_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool change_ = false;
  bool interrupted_ = false;
  int waits_ = 0;
};

PortInfo cp210x_port(const std::string& device, const std::string& serial) {
  PortInfo port;
  port.device = device;
  port.vid = 0x10C4;
  port.pid = 0xEA60;
  port.serial_number = serial;
  return port;
}

class MonitoredLink {
 public:
  explicit MonitoredLink(std::shared_ptr<Clock> clock)
      : link(hooks, sync_lock, [this](const std::string& line) { logs.add(line); }, [] {}, [](bool) {},
             [this] { return listed(); }, std::move(clock), {}, monitor) {}

  void set_ports(std::vector<PortInfo> ports) {
    const std::lock_guard lock(mutex_);
    ports_ = std::move(ports);
  }
  int listings() const {
    const std::lock_guard lock(mutex_);
    return listings_;
  }

  test::CountingHooks hooks;
  std::recursive_mutex sync_lock;
  test::Lines logs;
  std::shared_ptr<TestPortMonitor> monitor = std::make_shared<TestPortMonitor>();

 private:
  std::optional<std::vector<PortInfo>> listed() {
    const std::lock_guard lock(mutex_);
    ++listings_;
    return ports_;
  }

  mutable std::mutex mutex_;
  std::vector<PortInfo> ports_;
  int listings_ = 0;

 public:
  ReceiverLink link;  // last: destroyed first
};

TEST(PortMonitor, PortsAreListedAgainOnlyAfterAChangeOrAMinute) {
  const auto clock = std::make_shared<test::ManualClock>(1000.0);
  MonitoredLink t(clock);
  t.link._set_running(true);
  t.link._scan_step();
  t.link._scan_step();
  EXPECT_EQ(t.listings(), 1);
  t.link._ports_changed();
  t.link._scan_step();
  EXPECT_EQ(t.listings(), 2);
  clock->advance(PORT_RELIST_SECONDS);
  t.link._scan_step();
  EXPECT_EQ(t.listings(), 3);
}

TEST(PortMonitor, SearchPausesUntilTheNextPortMayBeProbed) {
  const auto clock = std::make_shared<test::ManualClock>(1000.0);
  MonitoredLink t(clock);
  t.link._set_running(true);
  // Nothing to probe: only a change, or the minute's relisting, wakes the search.
  EXPECT_DOUBLE_EQ(t.link._scan_step(), PORT_RELIST_SECONDS);

  // A new port settles first; a port that cannot be opened then waits its back-off.
  t.set_ports({cp210x_port("/nonexistent/ttyTarnel7", "SN7")});
  t.link._ports_changed();
  EXPECT_DOUBLE_EQ(t.link._scan_step(), USB_PORT_SETTLE_SECONDS);
  clock->advance(USB_PORT_SETTLE_SECONDS);
  EXPECT_DOUBLE_EQ(t.link._scan_step(), 0.5);
  clock->advance(0.4);
  EXPECT_DOUBLE_EQ(t.link._scan_step(), SCAN_INTERVAL_SECONDS);  // never less than a quarter second
  clock->advance(0.1);
  EXPECT_DOUBLE_EQ(t.link._scan_step(), 1.0);
  EXPECT_EQ(t.link.port_records().failures("10C4:EA60:SN=SN7"), 2);
  EXPECT_EQ(t.listings(), 2);
}

TEST(PortMonitor, ChangeEndsTheSearchPauseAndStopEndsTheThread) {
  const auto clock = std::make_shared<test::ManualClock>(1000.0);
  auto t = std::make_unique<MonitoredLink>(clock);
  t->link.start();
  ASSERT_TRUE(eventually([&] { return t->monitor->waits() == 1; }));
  EXPECT_EQ(t->listings(), 1);
  t->monitor->report_change();
  ASSERT_TRUE(eventually([&] { return t->monitor->waits() == 2; }));
  EXPECT_EQ(t->listings(), 2);
  t->link.stop();
  t.reset();  // joins the scan thread, which left its wait at stop()
}

// Delays after each consecutive failure of one identity.
std::vector<double> delays(PortRecords& records, const std::string& identity, int failures, bool silent) {
  std::vector<double> out;
  double now = 1000.0;
  for (int i = 0; i < failures; ++i) {
    out.push_back(records.record_failure(identity, now, 0.0, silent));
    now = *records.retry_after(identity);
  }
  return out;
}

TEST(PortMonitor, SilentPortThatNeverAnsweredBacksOffToAMinute) {
  struct Case {
    const char* name;
    bool silent;
    bool answered_before;
    std::vector<double> expected;
  };
  const std::vector<Case> cases = {
      {"never answered", true, false, {0.5, 1, 2, 4, 5, 5, 10, 20, 40, 60, 60}},
      {"cannot be opened", false, false, {0.5, 1, 2, 4, 5, 5, 5, 5, 5, 5, 5}},
      {"answered earlier", true, true, {0.5, 1, 2, 4, 5, 5, 5, 5, 5, 5, 5}},
  };
  for (const Case& c : cases) {
    PortRecords records;
    if (c.answered_before) {
      records.record_success("ID", "/dev/ttyUSB0", "btd");
    }
    EXPECT_EQ(delays(records, "ID", static_cast<int>(c.expected.size()), c.silent), c.expected) << c.name;
  }
}

TEST(PortMonitor, PortThatOpensButNeverAnswersIsProbedLessAndLess) {
  sim::ReceiverOptions options;
  options.answer_identity = false;
  sim::SimulatedReceiver receiver(options);
  const auto clock = std::make_shared<test::ManualClock>(1000.0);
  MonitoredLink t(clock);
  PortInfo port;
  port.device = receiver.port_path();
  t.set_ports({port});
  t.link._set_running(true);
  t.link._scan_once();
  clock->advance(USB_PORT_SETTLE_SECONDS);
  const std::string identity = _usb_port_identity(port);
  std::vector<double> waits;
  for (int i = 0; i < 8; ++i) {
    const double now = clock->monotonic();
    t.link._scan_once();
    ASSERT_EQ(t.link.port_records().failures(identity), i + 1) << receiver.port_path();
    waits.push_back(*t.link.port_records().retry_after(identity) - now);
    clock->advance(*t.link.port_records().retry_after(identity) - clock->monotonic());
  }
  EXPECT_EQ(waits, (std::vector<double>{0.5, 1, 2, 4, 5, 5, 10, 20}));
}

TEST(UdevPortMonitor, WaitEndsByTimeOrInterruption) {
  const auto monitor = UdevPortMonitor::create();
  if (!monitor) {
    GTEST_SKIP() << "no udev netlink socket here";
  }
  EXPECT_FALSE(monitor->wait(0.0));
  monitor->interrupt();
  EXPECT_FALSE(monitor->wait(3600.0));  // returns at once: interrupted before
}

}  // namespace
}  // namespace tarnel

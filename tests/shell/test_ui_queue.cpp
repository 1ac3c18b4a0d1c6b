/*
 * Producers on several threads put items into a queue, and one consumer takes everything waiting
 * in a single call. Refresh requests collapse into one pending item, while log lines, the receiver
 * state and messages keep their order of arrival. A throttle then decides for each request whether
 * the devices and the readings are refreshed; it is given the time as an argument, so its test
 * needs no sleeping.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "shell/RefreshThrottle.h"
#include "shell/UiQueue.h"

namespace tarnel {
namespace {

std::size_t count(const std::deque<UiItem>& items, UiItemKind kind) {
  return static_cast<std::size_t>(
      std::count_if(items.begin(), items.end(), [kind](const UiItem& i) { return i.kind == kind; }));
}

TEST(UiQueue, FiftyRefreshRequestsFromAWorkerGiveOneItem) {
  UiQueue queue;
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) {
      queue.put_refresh();
    }
  });
  worker.join();
  auto items = queue.take_all();
  EXPECT_EQ(items.size(), 1U);
  EXPECT_EQ(items.front().kind, UiItemKind::Refresh);
  // Once taken, the next request queues anew.
  queue.put_refresh();
  // Taking the items also has to reset the pending mark; otherwise this later request would be
  // swallowed.
  EXPECT_EQ(count(queue.take_all(), UiItemKind::Refresh), 1U);
}

TEST(UiQueue, KeepsOrderAndValuesFromManyThreads) {
  UiQueue queue;
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t) {
    producers.emplace_back([&queue, t] {
      for (int i = 0; i < 100; ++i) {
        queue.put_log(std::to_string(t) + ":" + std::to_string(i));
      }
    });
  }
  for (auto& p : producers) {
    p.join();
  }
  queue.put_receiver(true);
  queue.put_info("No hay datos para generar el Excel.");
  queue.put_error("Error generando Excel:\nx");
  const auto items = queue.take_all();
  // Four producers with 100 lines each, plus the three items queued after the joins, make 403.
  ASSERT_EQ(items.size(), 403U);
  std::vector<int> last(4, -1);
  for (std::size_t k = 0; k < 400; ++k) {
    const auto& text = std::get<std::string>(items[k].value);
    const int t = text[0] - '0';
    const int i = std::stoi(text.substr(2));
    // Threads may interleave freely, but within one thread each number follows its predecessor.
    // Starting from -1 makes 0 the first number expected.
    EXPECT_EQ(i, last[static_cast<std::size_t>(t)] + 1);
    last[static_cast<std::size_t>(t)] = i;
  }
  EXPECT_TRUE(std::get<bool>(items[400].value));
  EXPECT_EQ(items[401].kind, UiItemKind::Info);
  EXPECT_EQ(items[402].kind, UiItemKind::Error);
  EXPECT_TRUE(queue.empty());
}

TEST(RefreshThrottle, AtMostOncePerSecondWhileSynchronising) {
  RefreshThrottle throttle;
  struct Step {
    bool sync;
    double now;
    bool devices;
    bool readings;
  };
  // Requests every 0.3 s during a download, then one after it ended.
  const Step steps[] = {{true, 100.0, true, false}, {true, 100.3, false, false}, {true, 100.6, false, false},
                        {true, 100.9, false, false}, {true, 101.2, true, false}, {true, 101.5, false, false},
                        {false, 101.8, true, true},  {false, 101.9, true, true}};
  // The refresh at 100.0 holds back 100.3 to 100.9; 101.2 is 1.2 s later and passes, 101.5 is held
  // again. Without sync, 101.8 and 101.9 both pass although only 0.1 s apart, and include the
  // readings.
  for (const auto& s : steps) {
    const auto d = throttle.on_request(s.sync, s.now);
    EXPECT_EQ(d.refresh_devices, s.devices) << s.now;
    EXPECT_EQ(d.refresh_readings, s.readings) << s.now;
  }
}

}  // namespace
}  // namespace tarnel

#pragma once
// A hung test should fail fast and say where. With
// TARNEL_TEST_WATCHDOG_SECONDS set (scripts/test sets it below ctest's own
// time-out), a test program still running after that many seconds writes the
// test it is in and, on Linux, every thread's backtrace (gdb in batch mode) to
// stderr, then ends with status 124.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace tarnel::test {

struct CurrentTest;  // the name of the test that runs, kept by a GoogleTest listener

class TestWatchdog {
 public:
  // Watches from now on when the variable asks for it (call it after GoogleTest
  // is initialised); nullptr otherwise.
  static std::unique_ptr<TestWatchdog> from_environment();

  explicit TestWatchdog(int seconds);
  // Ends the watch: no thread outlives the program's tests (ThreadSanitizer
  // would wait a second at every exit for one still running).
  ~TestWatchdog();
  TestWatchdog(const TestWatchdog&) = delete;
  TestWatchdog& operator=(const TestWatchdog&) = delete;

 private:
  void watch(int seconds);

  std::shared_ptr<CurrentTest> current_;
  std::mutex mutex_;
  std::condition_variable done_signal_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace tarnel::test

/*
 * Ends a test program that runs past its time limit, after reporting where it hangs. A GoogleTest
 * listener writes the name of each starting test into a CurrentTest, which the watchdog's thread
 * reads once the limit has passed. Until then that thread sleeps on a condition variable that the
 * destructor signals, so the limit covers the whole life of the object and not a single test.
 */
#include "support/TestWatchdog.h"

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#ifndef _WIN32
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tarnel::test {

struct CurrentTest {
  std::mutex mutex;
  std::string name = "(no test started)";
};

namespace {

class CurrentTestListener : public testing::EmptyTestEventListener {
 public:
  explicit CurrentTestListener(std::shared_ptr<CurrentTest> current) : current_(std::move(current)) {}

  void OnTestStart(const testing::TestInfo& info) override {
    const std::lock_guard lock(current_->mutex);
    current_->name = std::string(info.test_suite_name()) + "." + info.name();
  }

 private:
  std::shared_ptr<CurrentTest> current_;
};

void print_backtraces() {
#ifndef _WIN32
  // Yama's ptrace_scope=1 lets only an ancestor attach: allow the debugger.
  ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  // Built before the fork: another thread may hold the allocator's lock at that moment, and the
  // child would hang on it. It is also the parent's pid, the process gdb has to attach to.
  const std::string pid = std::to_string(::getpid());
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    ::execlp("gdb", "gdb", "-p", pid.c_str(), "-batch", "-nx", "-ex", "set pagination off", "-ex",
             "thread apply all bt", static_cast<char*>(nullptr));
    std::fputs("watchdog: gdb could not be started\n", stderr);
    ::_exit(127);
  }
  if (child > 0) {
    int status = 0;
    ::waitpid(child, &status, 0);
  }
#endif
}

}  // namespace

std::unique_ptr<TestWatchdog> TestWatchdog::from_environment() {
  const char* text = std::getenv("TARNEL_TEST_WATCHDOG_SECONDS");
  if (text == nullptr) {
    return nullptr;
  }
  int seconds = 0;
  const std::string_view view(text);
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), seconds);
  // The whole text must be a positive number: "60s", "0" and an empty value are all refused.
  if (error != std::errc() || end != view.data() + view.size() || seconds <= 0) {
    std::fprintf(stderr, "watchdog: TARNEL_TEST_WATCHDOG_SECONDS=%s is not a number of seconds; no watchdog\n", text);
    return nullptr;
  }
  return std::make_unique<TestWatchdog>(seconds);
}

// The listener shares ownership of the CurrentTest because it outlives this object.
TestWatchdog::TestWatchdog(int seconds) : current_(std::make_shared<CurrentTest>()) {
  // GoogleTest owns its listeners and keeps them to the end of the program.
  testing::UnitTest::GetInstance()->listeners().Append(std::make_unique<CurrentTestListener>(current_).release());
  thread_ = std::thread([this, seconds] { watch(seconds); });
}

TestWatchdog::~TestWatchdog() {
  {
    // The lock must be released before the join, since watch() needs the mutex to wake and see
    // done_.
    const std::lock_guard lock(mutex_);
    done_ = true;
  }
  done_signal_.notify_all();
  thread_.join();
}

void TestWatchdog::watch(int seconds) {
  {
    std::unique_lock lock(mutex_);
    if (done_signal_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
      return;
    }
  }
  std::string name;
  {
    const std::lock_guard lock(current_->mutex);
    name = current_->name;
  }
  std::fprintf(stderr, "\nwatchdog: %s still running after %d s; the backtrace of every thread follows\n",
               name.c_str(), seconds);
  std::fflush(stderr);
  print_backtraces();
  std::fprintf(stderr, "watchdog: %s timed out after %d s\n", name.c_str(), seconds);
  std::fflush(stderr);
  // Skips destructors and exit handlers, which could block on the hung test; hence the flush
  // before it.
  std::_Exit(124);
}

}  // namespace tarnel::test

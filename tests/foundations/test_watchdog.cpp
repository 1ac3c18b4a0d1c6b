// The test programs' watchdog (support/TestWatchdog): a hung test ends with
// its name and every thread's backtrace instead of waiting for ctest to kill it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace tarnel {
namespace {

constexpr const char* HANG_VARIABLE = "TARNEL_PRUEBA_COLGADA";

// Does nothing in a normal run; in the child below it hangs on purpose, with a
// second thread blocked too, as a deadlock would leave them.
TEST(Watchdog, HangsOnlyWhenAsked) {
  if (std::getenv(HANG_VARIABLE) == nullptr) {
    GTEST_SKIP() << "run by Watchdog.NamesTheHungTestAndPrintsEveryThread";
  }
  std::mutex mutex;
  std::condition_variable never;
  std::thread blocked([&] {
    std::unique_lock lock(mutex);
    never.wait(lock, [] { return false; });
  });
  blocked.join();
}

TEST(Watchdog, NamesTheHungTestAndPrintsEveryThread) {
  const test::TempDir dir;
  test::ChildProcess child(std::filesystem::read_symlink("/proc/self/exe"),
                           {"--gtest_filter=Watchdog.HangsOnlyWhenAsked"},
                           {{HANG_VARIABLE, "1"}, {"TARNEL_TEST_WATCHDOG_SECONDS", "1"}}, dir.path());
  const auto status = child.wait(std::chrono::minutes(2));
  ASSERT_TRUE(status.has_value()) << "the watchdog did not end the hung program";
  EXPECT_EQ(*status, 124);
  const std::string err = child.stderr_text();
  EXPECT_NE(err.find("watchdog: Watchdog.HangsOnlyWhenAsked still running after 1 s"), std::string::npos) << err;
  EXPECT_NE(err.find("watchdog: Watchdog.HangsOnlyWhenAsked timed out after 1 s"), std::string::npos) << err;
  // gdb's "thread apply all bt": the main thread and the blocked one.
  EXPECT_NE(err.find("Thread 2"), std::string::npos) << err;
  EXPECT_NE(err.find("#0 "), std::string::npos) << err;
}

}  // namespace
}  // namespace tarnel

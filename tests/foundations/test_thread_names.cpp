/*
 * Checks that a started thread sees its own full name, even past the 15 characters Linux stores,
 * while the main thread's stays unchanged.
 */
#include <gtest/gtest.h>

#include "foundations/thread_names.h"

namespace tarnel {
namespace {

TEST(ThreadNames, EachThreadKeepsItsName) {
  EXPECT_EQ(current_thread_name(), "MainThread");
  std::string seen;
  auto t = start_named_thread("TarnelSerial-/dev/pts/7", [&] { seen = current_thread_name(); });
  t.join();
  EXPECT_EQ(seen, "TarnelSerial-/dev/pts/7");
  EXPECT_EQ(current_thread_name(), "MainThread");
}

}  // namespace
}  // namespace tarnel

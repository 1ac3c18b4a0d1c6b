#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

#include "support/TestWatchdog.h"

int main(int argc, char** argv) {
  // Local-time texts are checked in a zone with both daylight-saving changes.
#ifdef _WIN32
  // The C runtime would read TZ in its own format; Wine gives the system the
  // zone its launcher sets (tests/windows/en-wine.sh).
  _putenv("TZ=");
  _tzset();
#else
  setenv("TZ", "Europe/Madrid", 1);
  tzset();
#endif
  // As Qt does at start: the environment's locale reaches the C library, so a
  // run under LC_ALL=es_ES.UTF-8 shows that no number text depends on it.
  std::setlocale(LC_ALL, "");
  testing::InitGoogleTest(&argc, argv);
  const auto watchdog = tarnel::test::TestWatchdog::from_environment();
  return RUN_ALL_TESTS();
}

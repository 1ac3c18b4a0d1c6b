#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
  // Local-time texts are checked in a zone with both daylight-saving changes.
  setenv("TZ", "Europe/Madrid", 1);
  tzset();
  // As Qt does at start: the environment's locale reaches the C library, so a
  // run under LC_ALL=es_ES.UTF-8 shows that no number text depends on it.
  std::setlocale(LC_ALL, "");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

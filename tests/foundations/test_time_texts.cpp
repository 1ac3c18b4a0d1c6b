/*
 * Pins the texts made from times, and the parsing back, in a zone with daylight saving. Fixed
 * timestamps from winter and summer check that the right offset is applied in both directions.
 * Durations are rounded up to whole minutes.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "foundations/time_texts.h"

namespace tarnel {
namespace {

// The test main pins TZ to Europe/Madrid.

TEST(TimeTexts, TimestampToString) {
  EXPECT_EQ(timestamp_to_string(1742216400), "17/03/2025 14:00:00");
  EXPECT_EQ(timestamp_to_string(0), "01/01/1970 01:00:00");
  // A negative timestamp gives empty text, while zero is a valid time.
  EXPECT_EQ(timestamp_to_string(-1), "");
  EXPECT_EQ(timestamp_to_string(1751364000), "01/07/2025 12:00:00");  // summer time
}

TEST(TimeTexts, LogTimeTruncatesMilliseconds) {
  using namespace std::chrono;
  // 17/03/2025 14:05:09.123987 local time (CET, UTC+1).
  const auto when = system_clock::time_point(seconds(1742216709) + microseconds(123987));
  EXPECT_EQ(log_time_text(when), "14:05:09.123");
  EXPECT_EQ(now_log().size(), 12U);
}

TEST(TimeTexts, EstimatedDuration) {
  // Below 60 s the fixed text is used. Above it, 3541 s rounds up to 60 minutes and so becomes "1
  // h", and 3601 s becomes 61 minutes.
  const std::pair<double, const char*> cases[] = {
      {-5, "menos de 1 min"}, {59.9, "menos de 1 min"}, {60, "1 min"},    {60.5, "2 min"},
      {3540, "59 min"},       {3541, "1 h"},            {3600, "1 h"},    {3601, "1 h 1 min"},
      {5400, "1 h 30 min"},   {86400, "24 h"},
  };
  for (const auto& [seconds, text] : cases) {
    EXPECT_EQ(estimated_duration_to_string(seconds), text) << seconds;
  }
}

TEST(TimeTexts, TodayMacString) {
  const auto text = today_mac_string();
  ASSERT_EQ(text.size(), 12U);
  // The date is followed by a fixed 000001.
  EXPECT_EQ(text.substr(6), "000001");
  EXPECT_EQ(text.substr(0, 6), format_local_time(timestamp_now(), "%y%m%d").value());
}

TEST(TimeTexts, ParseLocalTimeAcrossDaylightSaving) {
  // Winter and summer dates both read back as the local time they name.
  EXPECT_EQ(parse_local_time("17/03/2025 14:00", "%d/%m/%Y %H:%M"), 1742216400);
  EXPECT_EQ(parse_local_time("01/07/2025 12:00:00", "%d/%m/%Y %H:%M:%S"), 1751364000);
  // Text left over after the format makes the parse fail.
  EXPECT_FALSE(parse_local_time("17/03/2025 14:00:00", "%d/%m/%Y %H:%M").has_value());
  EXPECT_FALSE(parse_local_time("2025-03-17 14:00", "%d/%m/%Y %H:%M").has_value());
  // An impossible date is refused, not rolled over into March.
  EXPECT_FALSE(parse_local_time("31/02/2025 14:00", "%d/%m/%Y %H:%M").has_value());
  EXPECT_FALSE(parse_local_time("", "%d/%m/%Y %H:%M").has_value());
}

}  // namespace
}  // namespace tarnel

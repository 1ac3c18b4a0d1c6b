#pragma once
// Current Unix time and the fixed local-time texts of log, tables and progress.
// Local texts use the computer's time zone; stored times are Unix seconds.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace tarnel {

std::int64_t timestamp_now();
// Local "%d/%m/%Y %H:%M:%S", or "" when the time cannot be converted (negative included).
std::string timestamp_to_string(std::int64_t unix_seconds);
// Local "HH:MM:SS.mmm", milliseconds truncated.
std::string now_log();
std::string log_time_text(std::chrono::system_clock::time_point when);
// Spanish rough duration: "menos de 1 min", "12 min", "1 h", "1 h 1 min".
std::string estimated_duration_to_string(double seconds);
// Today's local date as "yymmdd000001".
std::string today_mac_string();

// Local broken-down time, or nothing when the platform cannot convert it.
std::optional<std::tm> local_time(std::int64_t unix_seconds);
// strftime of a local time; nothing when the time cannot be converted.
std::optional<std::string> format_local_time(std::int64_t unix_seconds, const char* format);
// Unix seconds of a local date and time (month 1–12), daylight saving decided
// by the date; fields beyond their range carry over (day 32 of January is the
// 1st of February). Nothing when the platform cannot convert it.
std::optional<std::int64_t> local_to_unix(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// A local date and time text read with an exact strptime-like format
// (%d %m %Y %H %M %S and literals), daylight saving decided by the date.
std::optional<std::int64_t> parse_local_time(const std::string& text, const char* format);

}  // namespace tarnel

/*
 * Converts between Unix seconds, the computer's local time and text. Formatting runs through
 * local_time and then format_local_time, and a failure travels up as an empty optional until a
 * text function swaps it for a fixed fallback. Reading goes the other way: parse_local_time fills
 * a broken-down time field by field and lets mktime find the Unix second. No state is kept between
 * calls.
 */
#include "foundations/time_texts.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tarnel {

std::int64_t timestamp_now() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::optional<std::tm> local_time(std::int64_t unix_seconds) {
  if (unix_seconds < 0) {
    return std::nullopt;
  }
  const auto t = static_cast<std::time_t>(unix_seconds);
  // Where time_t is narrower than 64 bits the cast would change the value, so a time that does not
  // survive it is refused.
  if (static_cast<std::int64_t>(t) != unix_seconds) {
    return std::nullopt;
  }
  std::tm tm{};
#ifdef _WIN32
  if (localtime_s(&tm, &t) != 0) {
    return std::nullopt;
  }
#else
  if (localtime_r(&t, &tm) == nullptr) {
    return std::nullopt;
  }
#endif
  return tm;
}

std::optional<std::string> format_local_time(std::int64_t unix_seconds, const char* format) {
  const auto tm = local_time(unix_seconds);
  if (!tm) {
    return std::nullopt;
  }
  char buffer[128];
  const std::size_t n = std::strftime(buffer, sizeof buffer, format, &*tm);
  // strftime returns 0 both for an empty result and for one that does not fit in the buffer. Only
  // an empty format is taken as a real empty text.
  if (n == 0 && format[0] != '\0') {
    return std::nullopt;
  }
  return std::string(buffer, n);
}

std::string timestamp_to_string(std::int64_t unix_seconds) {
  return format_local_time(unix_seconds, "%d/%m/%Y %H:%M:%S").value_or("");
}

std::string log_time_text(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto since_epoch = when.time_since_epoch();
  const auto secs = duration_cast<seconds>(since_epoch);
  auto micros = duration_cast<microseconds>(since_epoch - secs).count();
  auto whole = secs.count();
  // The casts truncate towards zero, so a time before 1970 leaves negative microseconds. For -0.25
  // s, whole 0 and micros -250000 become -1 and 750000, which keeps the printed milliseconds
  // positive.
  if (micros < 0) {
    micros += 1000000;
    --whole;
  }
  const auto text = format_local_time(whole, "%H:%M:%S").value_or("00:00:00");
  char millis[8];
  std::snprintf(millis, sizeof millis, ".%03d", static_cast<int>(micros / 1000));
  return text + millis;
}

std::string now_log() { return log_time_text(std::chrono::system_clock::now()); }

std::string estimated_duration_to_string(double seconds) {
  // Written as a negated comparison so that NaN also becomes 0, not just negative values.
  if (!(seconds > 0)) {
    seconds = 0;
  }
  if (seconds < 60) {
    return "menos de 1 min";
  }
  // Rounds up to whole minutes: 61 s gives "2 min", 3600 s gives "1 h" and 3601 s gives 61
  // minutes, "1 h 1 min".
  auto minutes = static_cast<std::int64_t>(std::ceil(seconds / 60.0));
  if (minutes < 1) {
    minutes = 1;
  }
  if (minutes < 60) {
    return std::to_string(minutes) + " min";
  }
  const auto hours = minutes / 60;
  const auto rest = minutes % 60;
  if (rest == 0) {
    return std::to_string(hours) + " h";
  }
  return std::to_string(hours) + " h " + std::to_string(rest) + " min";
}

std::string today_mac_string() {
  return format_local_time(timestamp_now(), "%y%m%d").value_or("000000") + "000001";
}

namespace {

// Reads exactly `max_digits` or fewer digits (at least one), like strptime.
bool read_number(const std::string& text, std::size_t& pos, int max_digits, int& out) {
  // Stops at the first non-digit or at the width limit and leaves pos on the next unread
  // character, so "5/" reads as 5 with the slash still to match.
  int digits = 0;
  int value = 0;
  while (pos < text.size() && digits < max_digits && std::isdigit(static_cast<unsigned char>(text[pos]))) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++digits;
  }
  out = value;
  return digits > 0;
}

}  // namespace

std::optional<std::int64_t> local_to_unix(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value makes mktime work out daylight saving itself; 0 would declare standard time
  // even in summer.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(t);
}

std::optional<std::int64_t> parse_local_time(const std::string& text, const char* format) {
  std::tm tm{};
  // Day 0 would mean the last day of the previous month, so a format without %d falls on the 1st.
  tm.tm_mday = 1;
  std::size_t pos = 0;
  for (const char* f = format; *f != '\0'; ++f) {
    if (*f != '%') {
      if (pos >= text.size() || text[pos] != *f) {
        return std::nullopt;
      }
      ++pos;
      continue;
    }
    // A format that ends in a lone "%" lands on the terminator here and is refused by the default
    // case, before the loop could step past the end.
    ++f;
    int value = 0;
    switch (*f) {
      case 'd':
        if (!read_number(text, pos, 2, value) || value < 1 || value > 31) return std::nullopt;
        tm.tm_mday = value;
        break;
      case 'm':
        if (!read_number(text, pos, 2, value) || value < 1 || value > 12) return std::nullopt;
        tm.tm_mon = value - 1;
        break;
      case 'Y':
        if (!read_number(text, pos, 4, value)) return std::nullopt;
        tm.tm_year = value - 1900;
        break;
      case 'H':
        if (!read_number(text, pos, 2, value) || value > 23) return std::nullopt;
        tm.tm_hour = value;
        break;
      case 'M':
        if (!read_number(text, pos, 2, value) || value > 59) return std::nullopt;
        tm.tm_min = value;
        break;
      case 'S':
        if (!read_number(text, pos, 2, value) || value > 61) return std::nullopt;
        tm.tm_sec = value;
        break;
      default:
        return std::nullopt;
    }
  }
  if (pos != text.size()) {
    return std::nullopt;
  }
  // mktime normalises the structure in place: 31/02/2023 comes back as the 3rd of March, and 3
  // differs from the 31 kept here. That is why the day is saved before the call.
  const int wanted_mday = tm.tm_mday;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1) || tm.tm_mday != wanted_mday) {
    return std::nullopt;  // out of range, or a day the month does not have
  }
  return static_cast<std::int64_t>(t);
}

}  // namespace tarnel

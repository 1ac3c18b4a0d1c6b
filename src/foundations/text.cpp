/*
 * Stateless text helpers that test byte values directly instead of asking the C library's
 * classification functions. Trimming leans on is_blank, and the rest build a new string from the
 * input.
 */
#include "foundations/text.h"

#include <charconv>
#include <iterator>
#include <system_error>

namespace tarnel {

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f'); }

// The result is a view into the caller's characters, so it must not outlive them. A text of blanks
// alone gives an empty view.
std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

std::string group_thousands(std::int64_t value) {
  char digits[24];
  const auto [end, ec] = std::to_chars(std::begin(digits), std::end(digits), value);
  const std::string text(digits, ec == std::errc{} ? end : digits);
  const std::size_t sign = (!text.empty() && text[0] == '-') ? 1 : 0;
  std::string out;
  out.reserve(text.size() + text.size() / 3);
  out.append(text, 0, sign);
  const std::size_t count = text.size() - sign;
  for (std::size_t i = 0; i < count; ++i) {
    // A point goes where a multiple of three digits remains: with 1234567 that is at i = 1 (6
    // left) and i = 4 (3 left). The sign stays out of the count, so -123456 gives "-123.456".
    if (i > 0 && (count - i) % 3 == 0) {
      out.push_back('.');
    }
    out.push_back(text[sign + i]);
  }
  return out;
}

}  // namespace tarnel

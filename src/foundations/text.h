#pragma once
// Byte-level text steps shared by the files, the commands and the receiver's
// answers: blanks at the ends and ASCII case. Other bytes (UTF-8 included)
// pass unchanged, whatever the C locale says. And the one way counts are
// written for people (window, alarms, Telegram, e-mail).

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnel {

// The characters below 0x80 that Unicode counts as white space.
bool is_blank(char c);
// The text without blanks at both ends.
std::string_view trim_blanks(std::string_view text);
// ASCII letters in upper / lower case, other bytes as they are.
std::string ascii_upper(std::string_view text);
std::string ascii_lower(std::string_view text);

// Whole number with "." between groups of three digits: 1234567 -> "1.234.567".
std::string group_thousands(std::int64_t value);

}  // namespace tarnel

#pragma once
// Text out of receiver bytes: names are UTF-8, RFSTAR lines ASCII; bytes that do
// not decode become U+FFFD instead of failing.

#include <string>
#include <string_view>

#include "foundations/byte_helpers.h"

namespace tarnel {

// UTF-8 with each maximal ill-formed subsequence replaced by one U+FFFD.
std::string decode_utf8_lossy(ByteView bytes);
// ASCII with every byte above 0x7F replaced by U+FFFD.
std::string decode_ascii_lossy(ByteView bytes);
// Without leading and trailing ASCII white space.
std::string_view trim_ascii_space(std::string_view text);
// ASCII letters upper-cased; other bytes untouched.
std::string ascii_upper(std::string_view text);

}  // namespace tarnel

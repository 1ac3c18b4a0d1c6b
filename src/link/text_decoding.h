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

}  // namespace tarnel

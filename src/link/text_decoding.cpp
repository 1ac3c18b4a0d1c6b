/*
 * Turns receiver bytes into valid UTF-8 text without failing on bad input. The UTF-8 decoder asks
 * the lead byte for a length, checks the following bytes one by one, then copies the sequence or
 * writes one replacement; the ASCII decoder judges each byte alone.
 */
#include "link/text_decoding.h"

#include <algorithm>

namespace tarnel {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

bool is_continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// Allowed range of the second byte after a lead byte (Unicode table 3-7).
bool second_byte_ok(std::uint8_t lead, std::uint8_t b) {
  // These leads narrow the second byte to shut out overlong forms (E0, F0), surrogates (ED) and
  // values above U+10FFFF (F4).
  switch (lead) {
    case 0xE0: return b >= 0xA0 && b <= 0xBF;
    case 0xED: return b >= 0x80 && b <= 0x9F;
    case 0xF0: return b >= 0x90 && b <= 0xBF;
    case 0xF4: return b >= 0x80 && b <= 0x8F;
    default: return is_continuation(b);
  }
}

std::size_t sequence_length(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;  // never a lead byte
}

}  // namespace

std::string decode_utf8_lossy(ByteView bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t lead = bytes[i];
    const std::size_t length = sequence_length(lead);
    if (length == 1) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    if (length == 0) {
      out += REPLACEMENT;
      ++i;
      continue;
    }
    std::size_t taken = 1;
    while (taken < length && i + taken < bytes.size()) {
      const std::uint8_t b = bytes[i + taken];
      const bool ok = taken == 1 ? second_byte_ok(lead, b) : is_continuation(b);
      if (!ok) {
        break;
      }
      ++taken;
    }
    if (taken == length) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), length);
    } else {
      out += REPLACEMENT;
    }
    // Skips only the bytes accepted, so the one that broke the sequence is read again as a lead:
    // E2 82 41 gives one U+FFFD, then "A".
    i += taken;
  }
  return out;
}

std::string decode_ascii_lossy(ByteView bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const std::uint8_t b : bytes) {
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      out += REPLACEMENT;
    }
  }
  return out;
}

}  // namespace tarnel

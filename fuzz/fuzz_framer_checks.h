#pragma once
// What every framer must hold whatever bytes come: it never crashes, its buffer
// stays bounded, every feed returns (a framer that neither consumes nor waits
// would spin, which libFuzzer reports as a time-out), and what it reports fits
// its frame.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundations/byte_helpers.h"
#include "link/Framer.h"
#include "link/link_constants.h"

namespace tarnel::fuzz {

inline void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// The first byte chooses how the rest is cut into reads, so split frames are covered.
inline void feed_in_pieces(Framer& framer, const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return;
  }
  const std::size_t piece = 1 + data[0] % 64;
  for (std::size_t at = 1; at < size; at += piece) {
    const std::size_t n = std::min(piece, size - at);
    framer.feed(ByteView(data + at, n));
    check(framer.buffered() <= FRAMER_BUFFER_LIMIT);
  }
}

}  // namespace tarnel::fuzz

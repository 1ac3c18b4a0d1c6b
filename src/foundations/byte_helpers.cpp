/*
 * Packs integers into little-endian bytes and reads them back with shifts, so the result does not
 * depend on the host's byte order. The append functions go through to_word and to_dword, which
 * rest on to_byte; from_signed hands widths other than one or two to from_unsigned. No state is
 * kept, and the slicing and checksum helpers clamp their ranges to the input.
 */
#include "foundations/byte_helpers.h"

#include <algorithm>

namespace tarnel {

std::uint8_t to_byte(std::int64_t value, int shift) {
  return static_cast<std::uint8_t>((value >> shift) & 0xFF);
}

std::array<std::uint8_t, 2> to_word(std::int64_t value) {
  return {to_byte(value, 0), to_byte(value, 8)};
}

std::array<std::uint8_t, 4> to_dword(std::int64_t value) {
  return {to_byte(value, 0), to_byte(value, 8), to_byte(value, 16), to_byte(value, 24)};
}

void append_word(Bytes& out, std::int64_t value) {
  const auto w = to_word(value);
  out.insert(out.end(), w.begin(), w.end());
}

void append_dword(Bytes& out, std::int64_t value) {
  const auto d = to_dword(value);
  out.insert(out.end(), d.begin(), d.end());
}

std::int64_t from_unsigned(ByteView bytes) {
  // Only 1-, 2- and 4-byte fields exist; longer inputs wrap like the 32-bit reader they model.
  std::uint64_t sum = 0;
  // The cap of 8 keeps the shift at 56 bits or less; shifting a 64-bit value by 64 would be
  // undefined.
  for (std::size_t i = 0; i < bytes.size() && i < 8; ++i) {
    sum |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  }
  auto value = static_cast<std::int64_t>(sum);
  // FE FF FF FF sums to 4294967294, which is at least 2^31, so subtracting 2^32 gives -2.
  if (bytes.size() >= 4 && value >= (std::int64_t{1} << 31)) {
    value -= std::int64_t{1} << 32;
  }
  return value;
}

std::int64_t from_signed(ByteView bytes) {
  if (bytes.size() == 1) {
    return bytes[0];
  }
  if (bytes.size() == 2) {
    const std::int64_t value = bytes[0] | (bytes[1] << 8);
    return value >= 0x8000 ? value - 0x10000 : value;
  }
  return from_unsigned(bytes);
}

Bytes subarray(ByteView bytes, std::size_t start, std::size_t size) {
  if (start >= bytes.size()) {
    return {};
  }
  // Comparing with the remaining length first keeps a huge size from overflowing start + size.
  const std::size_t end = start + std::min(size, bytes.size() - start);
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(start),
               bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

std::int64_t find_subarray(ByteView bytes, ByteView needle) {
  if (needle.empty()) {
    return 0;
  }
  const auto it = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
  return it == bytes.end() ? -1 : static_cast<std::int64_t>(it - bytes.begin());
}

std::array<std::uint8_t, 3> decimal_digits_3(std::int64_t value) {
  const auto v = static_cast<int>(value % 1000);
  return {static_cast<std::uint8_t>('0' + v / 100), static_cast<std::uint8_t>('0' + (v / 10) % 10),
          static_cast<std::uint8_t>('0' + v % 10)};
}

std::uint8_t xor_checksum(ByteView bytes, std::optional<std::size_t> size) {
  const std::size_t n = std::min(size.value_or(bytes.size()), bytes.size());
  std::uint8_t x = 0;
  for (std::size_t i = 0; i < n; ++i) {
    x ^= bytes[i];
  }
  return x;
}

// The view borrows the text's storage, so that storage must outlive it.
ByteView as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace tarnel

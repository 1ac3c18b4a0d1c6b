#pragma once
// Little-endian integers of the logger protocol and its one-byte XOR checksum.
// Every multi-byte integer on the radio link goes through these functions.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tarnel {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Value shifted right by `shift` bits (arithmetic), masked to one byte.
std::uint8_t to_byte(std::int64_t value, int shift);
// Two's-complement low 16 / 32 bits, least significant byte first.
std::array<std::uint8_t, 2> to_word(std::int64_t value);
std::array<std::uint8_t, 4> to_dword(std::int64_t value);

// Appends the encodings above; the builders of records and packets use these.
void append_word(Bytes& out, std::int64_t value);
void append_dword(Bytes& out, std::int64_t value);

// Little-endian sum; four or more bytes read as signed 32-bit.
std::int64_t from_unsigned(ByteView bytes);
// One byte unsigned, two bytes signed 16-bit, otherwise as from_unsigned.
std::int64_t from_signed(ByteView bytes);

// Copy of [start, start + size), cut at the end of the input; never fails.
Bytes subarray(ByteView bytes, std::size_t start, std::size_t size);
// Index of the first occurrence of needle, or -1; an empty needle is found at 0.
std::int64_t find_subarray(ByteView bytes, ByteView needle);
// Three ASCII digits of value modulo 1000.
std::array<std::uint8_t, 3> decimal_digits_3(std::int64_t value);
// XOR of the first `size` bytes (all when absent); 0 for no bytes.
std::uint8_t xor_checksum(ByteView bytes, std::optional<std::size_t> size = std::nullopt);

// Bytes of an ASCII/UTF-8 text, for protocol literals such as "AT+NAME\r\n".
ByteView as_bytes(std::string_view text);

}  // namespace tarnel

#pragma once
// The 6-byte logger identifier. Byte 0 is the first byte as it travels.

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "foundations/byte_helpers.h"

namespace tarnel {

class Mac {
 public:
  Mac() = default;
  explicit Mac(const std::array<std::uint8_t, 6>& data) : data_(data) {}

  // First 6 bytes; a shorter input is completed with zero bytes.
  static Mac from_bytes(ByteView bytes);
  // 12-digit decimal text in pairs (yymmddhhmmss); throws std::invalid_argument
  // for a pair that is not a decimal integer. Absent counts as "".
  static Mac from_decimal_string(std::optional<std::string_view> text);

  const std::array<std::uint8_t, 6>& data() const { return data_; }
  // Little-endian integer key, byte 0 lowest.
  std::uint64_t to_long() const;
  // The identifier of an integer key; bits above the sixth byte are ignored.
  static Mac from_long(std::uint64_t key);
  // Each byte in decimal with at least two digits.
  std::string to_decimal_string() const;
  // "20yy-mm-dd hh:mm:ss".
  std::string to_fecha_string() const;
  // Log text: upper-case hex pairs separated by blanks.
  std::string to_string() const;
  // True when every byte is 0..99, so the decimal text reads back as this identifier.
  bool es_decimal_por_pares() const;

  // clang-tidy 14 reads the defaulted comparison against 0 as a null pointer constant.
  friend auto operator<=>(const Mac&, const Mac&) = default;  // NOLINT(modernize-use-nullptr)

 private:
  std::array<std::uint8_t, 6> data_{};
};

}  // namespace tarnel

template <>
struct std::hash<tarnel::Mac> {
  std::size_t operator()(const tarnel::Mac& mac) const noexcept {
    return std::hash<std::uint64_t>{}(mac.to_long());
  }
};

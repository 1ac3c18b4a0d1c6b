/*
 * Converts a six-byte identifier to and from decimal pairs and an integer key, and also writes it
 * as a date or as hex. The forms keep the stored order, so byte 0 is the first pair of the texts
 * and the lowest byte of the key. to_long and from_long undo each other for every identifier,
 * while the decimal text reads back only when es_decimal_por_pares holds.
 */
#include "foundations/Mac.h"
#include "foundations/text.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace tarnel {

namespace {

void append_two_digits(std::string& out, int value) {
  if (value < 10) {
    out.push_back('0');
  }
  out += std::to_string(value);
}

}  // namespace

Mac Mac::from_bytes(ByteView bytes) {
  std::array<std::uint8_t, 6> data{};
  std::copy_n(bytes.begin(), std::min<std::size_t>(6, bytes.size()), data.begin());
  return Mac(data);
}

Mac Mac::from_decimal_string(std::optional<std::string_view> text) {
  std::string digits(trim_blanks(text.value_or(std::string_view{})));
  // Short text is padded on the left: "70314120000" reads as 07 03 14 12 00 00. Characters past
  // the twelfth are ignored.
  if (digits.size() < 12) {
    digits.insert(0, 12 - digits.size(), '0');
  }
  std::array<std::uint8_t, 6> data{};
  for (std::size_t i = 0; i < 6; ++i) {
    const char* first = digits.data() + 2 * i;
    const char* last = first + 2;
    // A pair reads as a decimal integer: an optional sign, then digits only.
    const char* digits_start = (*first == '+' || *first == '-') ? first + 1 : first;
    int value = 0;
    const auto [ptr, ec] = std::from_chars(digits_start, last, value);
    if (digits_start == last || ec != std::errc{} || ptr != last) {
      // Absent text became twelve zeros, which parse, so *text holds a value here.
      throw std::invalid_argument("Identificador no valido: \"" + std::string(trim_blanks(*text)) + "\"");
    }
    if (*first == '-') {
      value = -value;
    }
    // Brings a negative pair into 0..255: "-1" gives -1 + 256 = 255.
    data[i] = static_cast<std::uint8_t>(((value % 256) + 256) % 256);
  }
  return Mac(data);
}

std::uint64_t Mac::to_long() const {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    // Widened before the shift, since byte 5 moves up by 40 bits, more than an int holds.
    key |= static_cast<std::uint64_t>(data_[i]) << (8 * i);
  }
  return key;
}

Mac Mac::from_long(std::uint64_t key) {
  std::array<std::uint8_t, 6> data{};
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<std::uint8_t>(key >> (8 * i));
  }
  return Mac(data);
}

std::string Mac::to_decimal_string() const {
  std::string out;
  out.reserve(12);
  for (const auto b : data_) {
    append_two_digits(out, b);
  }
  return out;
}

std::string Mac::to_fecha_string() const {
  std::string out = "20";
  const char separators[] = {'-', '-', ' ', ':', ':'};
  for (std::size_t i = 0; i < 6; ++i) {
    // The bytes are not checked as a date; one above 99 prints three digits.
    append_two_digits(out, data_[i]);
    if (i < 5) {
      out.push_back(separators[i]);
    }
  }
  return out;
}

std::string Mac::to_string() const {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(17);
  for (std::size_t i = 0; i < 6; ++i) {
    if (i > 0) {
      out.push_back(' ');
    }
    out.push_back(hex[data_[i] >> 4]);
    out.push_back(hex[data_[i] & 0xF]);
  }
  return out;
}

bool Mac::es_decimal_por_pares() const {
  return std::all_of(data_.begin(), data_.end(), [](std::uint8_t b) { return b <= 99; });
}

}  // namespace tarnel

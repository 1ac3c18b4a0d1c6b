/*
 * Checks the six-byte identifier Mac in its several forms: integer key, decimal pairs, date and
 * hexadecimal text. Most cases build one from bytes and compare a form, or read a form back and
 * compare the identifier, including where the decimal text cannot be reversed.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <unordered_set>

#include "foundations/Mac.h"

namespace tarnel {
namespace {

TEST(Mac, FormsOfOneIdentifier) {
  const Mac mac(std::array<std::uint8_t, 6>{25, 3, 17, 14, 5, 9});
  // Byte i weighs 256^i: 25 + 3*256 + 17*256^2 + 14*256^3 + 5*256^4 + 9*256^5.
  EXPECT_EQ(mac.to_long(), 9917315482393ULL);
  EXPECT_EQ(mac.to_decimal_string(), "250317140509");
  // The bytes are read in order as year from 2000, month, day, hour, minute and second.
  EXPECT_EQ(mac.to_fecha_string(), "2025-03-17 14:05:09");
  EXPECT_EQ(mac.to_string(), "19 03 11 0E 05 09");
}

TEST(Mac, DefaultIsZero) {
  const Mac mac;
  EXPECT_EQ(mac.to_decimal_string(), "000000000000");
  EXPECT_EQ(mac.to_string(), "00 00 00 00 00 00");
  EXPECT_EQ(mac.to_long(), 0U);
}

TEST(Mac, FromBytesPadsAndCuts) {
  EXPECT_EQ(Mac::from_bytes(Bytes{1, 2, 3}), Mac(std::array<std::uint8_t, 6>{1, 2, 3, 0, 0, 0}));
  EXPECT_EQ(Mac::from_bytes(Bytes{1, 2, 3, 4, 5, 6, 7, 8}), Mac(std::array<std::uint8_t, 6>{1, 2, 3, 4, 5, 6}));
}

TEST(Mac, IntegerKeyPutsByteZeroLowest) {
  EXPECT_EQ(Mac(std::array<std::uint8_t, 6>{1, 0, 0, 0, 0, 0}).to_long(), 1U);
  EXPECT_EQ(Mac(std::array<std::uint8_t, 6>{0, 0, 0, 0, 0, 1}).to_long(), 1099511627776ULL);
}

// The stores keep the key and read it back with from_long.
TEST(Mac, IntegerKeyReadsBackToTheIdentifier) {
  for (const auto& bytes : {std::array<std::uint8_t, 6>{25, 3, 17, 14, 5, 9}, std::array<std::uint8_t, 6>{},
                            std::array<std::uint8_t, 6>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                            std::array<std::uint8_t, 6>{0, 0, 0, 0, 0, 0x80}}) {
    const Mac mac(bytes);
    EXPECT_EQ(Mac::from_long(mac.to_long()), mac) << mac.to_string();
  }
  // Only the low 48 bits count; the 0xABCD above them is dropped.
  EXPECT_EQ(Mac::from_long(0xABCD'0000'0000'0001ULL), Mac(std::array<std::uint8_t, 6>{1, 0, 0, 0, 0, 0}));
}

struct DecimalCase {
  std::optional<std::string> text;
  std::array<std::uint8_t, 6> bytes;
};

class MacDecimal : public testing::TestWithParam<DecimalCase> {};

TEST_P(MacDecimal, Reads) {
  const auto& c = GetParam();
  EXPECT_EQ(Mac::from_decimal_string(c.text), Mac(c.bytes));
}

// Short text is filled with zeros on the left, so "1" sets the last byte. Outer blanks are
// ignored, digits after the twelfth are dropped, and empty or absent text gives zero.
INSTANTIATE_TEST_SUITE_P(
    Texts, MacDecimal,
    testing::Values(DecimalCase{"250317000001", {25, 3, 17, 0, 0, 1}}, DecimalCase{"1", {0, 0, 0, 0, 0, 1}},
                    DecimalCase{"", {0, 0, 0, 0, 0, 0}}, DecimalCase{std::nullopt, {0, 0, 0, 0, 0, 0}},
                    DecimalCase{"  250317000001  ", {25, 3, 17, 0, 0, 1}},
                    DecimalCase{"2503170000019", {25, 3, 17, 0, 0, 1}}));

TEST(Mac, RejectsANonDecimalPair) {
  EXPECT_THROW(Mac::from_decimal_string("25031700000A"), std::invalid_argument);
  // A blank inside the text is not trimmed: the second pair would be " 3".
  EXPECT_THROW(Mac::from_decimal_string("25 317000001"), std::invalid_argument);
}

TEST(Mac, ByteAbove99DoesNotRoundTrip) {
  const Mac wide(std::array<std::uint8_t, 6>{100, 1, 2, 3, 4, 5});
  // 100 takes three digits and shifts the rest. Reading back keeps "100010203040", which gives 10,
  // 0, 10, 20, 30, 40.
  EXPECT_EQ(wide.to_decimal_string(), "1000102030405");
  EXPECT_FALSE(wide.es_decimal_por_pares());
  EXPECT_NE(Mac::from_decimal_string(wide.to_decimal_string()), wide);
  EXPECT_TRUE(Mac(std::array<std::uint8_t, 6>{99, 12, 31, 23, 59, 59}).es_decimal_por_pares());
}

TEST(Mac, HashesAndOrders) {
  // Equal identifiers must hash alike, or the set would keep both.
  std::unordered_set<Mac> set{Mac::from_decimal_string("1"), Mac::from_decimal_string("1")};
  EXPECT_EQ(set.size(), 1U);
  EXPECT_LT(Mac::from_decimal_string("1"), Mac::from_decimal_string("2"));
}

}  // namespace
}  // namespace tarnel

/*
 * Pins the byte order, sign and bounds rules of the helpers that pack and read packet bytes. The
 * low byte comes first throughout. A parameterised table feeds one byte string to both integer
 * readers, so their differences show side by side, while the other tests call the helpers
 * directly.
 */
#include <gtest/gtest.h>

#include "foundations/byte_helpers.h"

namespace tarnel {
namespace {

TEST(ByteHelpers, WritesLittleEndianTwosComplement) {
  EXPECT_EQ(to_word(-1), (std::array<std::uint8_t, 2>{0xFF, 0xFF}));
  // Values wider than 16 bits keep their low word, so 65536 (0x10000) gives two zero bytes.
  EXPECT_EQ(to_word(65536), (std::array<std::uint8_t, 2>{0x00, 0x00}));
  EXPECT_EQ(to_word(3840), (std::array<std::uint8_t, 2>{0x00, 0x0F}));
  EXPECT_EQ(to_dword(-2), (std::array<std::uint8_t, 4>{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(to_byte(-1, 24), 255);
  // The second argument is a bit shift: 0x12345678 moved right by 16 is 0x1234, whose low byte is
  // 0x34.
  EXPECT_EQ(to_byte(0x12345678, 16), 0x34);
}

struct ReadCase {
  Bytes bytes;
  std::int64_t unsigned_value;
  std::int64_t signed_value;
};

class ByteReading : public testing::TestWithParam<ReadCase> {};

TEST_P(ByteReading, ReadsBothWays) {
  const auto& c = GetParam();
  EXPECT_EQ(from_unsigned(c.bytes), c.unsigned_value);
  EXPECT_EQ(from_signed(c.bytes), c.signed_value);
}

// Sign depends on length. A single 0xFF stays 255 in both readers, and two bytes differ (65535
// against -1). Four bytes come out as a signed 32-bit value even from from_unsigned. Three bytes
// give 1 + 2*256 + 3*65536 = 197121.
INSTANTIATE_TEST_SUITE_P(Vectors, ByteReading,
                         testing::Values(ReadCase{{}, 0, 0}, ReadCase{{0xFF}, 255, 255},
                                         ReadCase{{0xFF, 0xFF}, 65535, -1}, ReadCase{{0x00, 0x80}, 32768, -32768},
                                         ReadCase{{0x01, 0x02, 0x03}, 197121, 197121},
                                         ReadCase{{0xFF, 0xFF, 0xFF, 0xFF}, -1, -1},
                                         ReadCase{{0xFE, 0xFF, 0xFF, 0xFF}, -2, -2},
                                         ReadCase{{0x00, 0x00, 0x00, 0x80}, -2147483648LL, -2147483648LL},
                                         ReadCase{{0xFF, 0xFF, 0xFF, 0x7F}, 2147483647, 2147483647}));

TEST(ByteHelpers, SubarrayNeverFails) {
  const Bytes four = {1, 2, 3, 4};
  EXPECT_EQ(subarray(four, 2, 6), (Bytes{3, 4}));
  EXPECT_TRUE(subarray(four, 9, 2).empty());
  EXPECT_TRUE(subarray(four, 4, 1).empty());
  EXPECT_EQ(subarray(four, 0, 4), four);
}

TEST(ByteHelpers, FindSubarray) {
  const Bytes hay = {1, 2, 3, 2, 3};
  EXPECT_EQ(find_subarray(hay, Bytes{}), 0);
  EXPECT_EQ(find_subarray(hay, Bytes{2, 3}), 1);
  EXPECT_EQ(find_subarray(hay, Bytes{3, 1}), -1);
  EXPECT_EQ(find_subarray(Bytes{}, Bytes{1}), -1);
}

TEST(ByteHelpers, DecimalDigits) {
  EXPECT_EQ(decimal_digits_3(7), (std::array<std::uint8_t, 3>{'0', '0', '7'}));
  EXPECT_EQ(decimal_digits_3(248), (std::array<std::uint8_t, 3>{'2', '4', '8'}));
  EXPECT_EQ(decimal_digits_3(1234), (std::array<std::uint8_t, 3>{'2', '3', '4'}));
}

TEST(ByteHelpers, XorChecksum) {
  const Bytes packet = {0x70, 0x01, 0x02};
  EXPECT_EQ(xor_checksum(packet), 0x73);
  EXPECT_EQ(xor_checksum(packet, 0), 0);
  // A count beyond the packet is capped at its size, so 99 gives the same 0x70 ^ 0x01 ^ 0x02 =
  // 0x73 as no count.
  EXPECT_EQ(xor_checksum(packet, 99), 0x73);
  EXPECT_EQ(xor_checksum(packet, 1), 0x70);
  EXPECT_EQ(xor_checksum(Bytes{}), 0);
}

}  // namespace
}  // namespace tarnel

/*
 * Pins trimming and case changes that act on ASCII alone, leaving the bytes of UTF-8 characters as
 * they are.
 */
#include <gtest/gtest.h>

#include "foundations/text.h"

namespace tarnel {
namespace {

TEST(Text, TrimsUnicodeBlanksBelow0x80Only) {
  EXPECT_EQ(trim_blanks("  \t a b \r\n\v\f"), "a b");
  // The control characters 0x1C and 0x1F count as blanks too.
  EXPECT_EQ(trim_blanks("\x1c" "x" "\x1f"), "x");
  EXPECT_EQ(trim_blanks("   "), "");
  EXPECT_EQ(trim_blanks(""), "");
  EXPECT_EQ(trim_blanks("\xC2\xA0x"), "\xC2\xA0x");  // no-break space (UTF-8) is kept as bytes
}

TEST(Text, AsciiCaseLeavesOtherBytes) {
  EXPECT_EQ(ascii_upper("receptor ñ/dev/ttyUSB0"), "RECEPTOR ñ/DEV/TTYUSB0");
  EXPECT_EQ(ascii_lower("/AVISOS Ó"), "/avisos Ó");
}

}  // namespace
}  // namespace tarnel

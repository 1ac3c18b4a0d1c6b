/*
 * Checks the Base64 encoder against fixed pairs, then that the wrapped form holds the same
 * characters with a CRLF closing each line.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundations/base64.h"

namespace tarnel {
namespace {

TEST(Base64, EncodesTheStandardVectorsWithPadding) {
  // RFC 4648, section 10, and bytes that use the last two letters.
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},     {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xfe", "+//+"},
      {std::string("\0\0", 2), "AAA="},
  };
  for (const auto& [bytes, esperado] : casos) {
    EXPECT_EQ(base64(bytes), esperado) << esperado;
  }
}

TEST(Base64, LinesAreCutAtTheWidthAndEachEndsWithCrlf) {
  // 100 bytes make 34 groups of three, the last one padded, and 34 * 4 = 136.
  const std::string bytes(100, 'x');  // 136 characters
  const std::string texto = base64_en_lineas(bytes);
  ASSERT_EQ(texto.size(), 136U + 4U);
  EXPECT_EQ(texto.find("\r\n"), 76U);
  EXPECT_TRUE(texto.ends_with("\r\n"));
  EXPECT_EQ(texto.substr(0, 76) + texto.substr(78, 60), base64(bytes));
  // 57 bytes are 19 groups, so 76 characters plus one CRLF, with no empty line after it.
  EXPECT_EQ(base64_en_lineas(std::string(57, 'y')).size(), 78U);  // exactly one full line
  EXPECT_EQ(base64_en_lineas(""), "");
}

}  // namespace
}  // namespace tarnel

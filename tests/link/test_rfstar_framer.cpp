/*
 * Feeds byte streams to RfstarFramer and compares the events it reports with the expected ones. A
 * table covers packets, answer lines, bad headers and input that breaks off midway; separate tests
 * cover the buffer limits and cut one stream into reads of different sizes. Recorder turns the
 * framer's callbacks into one list of strings, so the order between packets and lines is checked
 * too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/RfstarFramer.h"
#include "link_test_support.h"

namespace tarnel {
namespace {

using test::bytes_of;

// Frames a packet the way the framer expects it: "ab" becomes "+DATA=2", a CR and the two raw
// bytes, with nothing to mark the end.
std::string data(const std::string& packet) { return "+DATA=" + std::to_string(packet.size()) + "\r" + packet; }

struct Recorder {
  std::vector<std::string> events;
  // The callbacks hold a pointer to this Recorder, so it must outlive the framer and stay where it
  // is.
  FramerEvents callbacks() {
    FramerEvents e;
    e.packet = [this](const Bytes& p) { events.push_back("packet:" + std::string(p.begin(), p.end())); };
    e.role = [this](const std::string& r) { events.push_back("role:" + r); };
    e.version = [this](const std::string& v) { events.push_back("version:" + v); };
    e.log = [this](const std::string& l) { events.push_back("log:" + l); };
    return e;
  }
};

struct RfstarCase {
  // Also the suffix of the test's name, so GoogleTest needs it unique and made of letters, digits
  // and underscores.
  const char* label;
  std::vector<std::string> reads;
  std::vector<std::string> expected;
  // Bytes the framer must still hold after the last read; the default 0 demands that all input was
  // used up. "+DATA=5\rab" leaves 2, as the header is already consumed, while "+DATA=12" without
  // its CR leaves all 8.
  std::size_t left_over = 0;
};

class RfstarFramerCases : public testing::TestWithParam<RfstarCase> {};

TEST_P(RfstarFramerCases, ReportsPacketsAndLines) {
  const RfstarCase& c = GetParam();
  Recorder recorder;
  RfstarFramer framer(recorder.callbacks());
  for (const std::string& read : c.reads) {
    framer.feed(bytes_of(read));
  }
  EXPECT_EQ(recorder.events, c.expected);
  EXPECT_EQ(framer.buffered(), c.left_over);
}

// Holds an LF, a complete header, a CRLF, a NUL and 0xFF: a framer that looked for line ends or
// headers inside a packet would cut it short. The NUL is appended by itself because a string built
// from a literal stops at the first one.
const std::string tricky = std::string("a\nb+DATA=3\rc\r\n") + '\0' + "\xFF";
// 248 bytes is the largest length accepted; the table has 249 refused and framing carrying on with
// the next header.
const std::string longest(248, '\x7E');

INSTANTIATE_TEST_SUITE_P(
    Table, RfstarFramerCases,
    testing::Values(
        RfstarCase{"packet", {data("\x71\x01\x02")}, {"packet:\x71\x01\x02"}},
        RfstarCase{"raw_bytes_hold_lf_and_header", {data(tricky)}, {"packet:" + tricky}},
        RfstarCase{"longest_packet", {data(longest)}, {"packet:" + longest}},
        RfstarCase{"crlf_after_packet_is_dropped", {data("ab") + "\r\n" + data("cd")}, {"packet:ab", "packet:cd"}},
        RfstarCase{"packet_split_over_reads", {"+DA", "TA=4", "\rab", "c", "d"}, {"packet:abcd"}},
        RfstarCase{"packet_waits_for_its_bytes", {"+DATA=5\rab"}, {}, 2},
        RfstarCase{"header_waits_for_cr", {"+DATA=12"}, {}, 8},
        RfstarCase{"length_zero", {"+DATA=0\r" + data("ok")}, {"log:Longitud +DATA RFSTAR no valida: 0", "packet:ok"}},
        RfstarCase{"length_249", {"+DATA=249\r" + data("ok")}, {"log:Longitud +DATA RFSTAR no valida: 249", "packet:ok"}},
        RfstarCase{"huge_length",
                   {"+DATA=000099999999999999999999\r" + data("ok")},
                   {"log:Longitud +DATA RFSTAR no valida: 99999999999999999999", "packet:ok"}},
        RfstarCase{"leading_zeros_are_a_length", {"+DATA=003\rxyz"}, {"packet:xyz"}},
        RfstarCase{"empty_length", {"+DATA=\r" + data("ok")}, {"log:Cabecera +DATA RFSTAR no valida", "packet:ok"}},
        RfstarCase{"non_digit_length", {"+DATA=1a\r" + data("ok")}, {"log:Cabecera +DATA RFSTAR no valida", "packet:ok"}},
        RfstarCase{"signed_length", {"+DATA=-5\r" + data("ok")}, {"log:Cabecera +DATA RFSTAR no valida", "packet:ok"}},
        RfstarCase{"role_upper_cased", {"+ROLE:receptor\r\n"}, {"role:RECEPTOR"}},
        RfstarCase{"role_trimmed", {"+ROLE:  Central \r\n"}, {"role:CENTRAL"}},
        RfstarCase{"role_with_foreign_bytes", {"+ROLE:RECEPTOR\xE9\r\n"}, {"role:RECEPTOR\xEF\xBF\xBD"}},
        RfstarCase{"version_trimmed", {"+VERSION: V2.1.0 \r\n"}, {"version:V2.1.0"}},
        RfstarCase{"version_after_first_colon", {"+VERSION:a:b\n"}, {"version:a:b"}},
        RfstarCase{"other_lines_ignored", {"OK\r\nERROR\r\n\r\n"}, {}},
        RfstarCase{"line_waits_for_lf", {"+ROLE:REC", "EPTOR\r", "\n"}, {"role:RECEPTOR"}},
        RfstarCase{"text_ahead_of_header_is_a_line",
                   {"\r+ROLE:RECEPTOR\r" + data("pk")},
                   {"role:RECEPTOR", "packet:pk"}},
        RfstarCase{"answers_among_packets",
                   {data("one") + "+ROLE:RECEPTOR\r\n" + data("two") + "+VERSION:3\r\n"},
                   {"packet:one", "role:RECEPTOR", "packet:two", "version:3"}}),
    [](const testing::TestParamInfo<RfstarCase>& info) { return std::string(info.param.label); });

TEST(RfstarFramer, TextWithoutLineEndIsCutToItsTail) {
  Recorder recorder;
  RfstarFramer framer(recorder.callbacks());
  framer.feed(bytes_of(std::string(4096, 'x')));
  EXPECT_EQ(framer.buffered(), 4096u);
  // 4096 bytes without a line end are still kept whole; one more makes the framer keep just the
  // last 256.
  framer.feed(bytes_of("x"));
  EXPECT_EQ(framer.buffered(), 256u);
}

TEST(RfstarFramer, HeaderThatNeverEndsDoesNotGrowTheBuffer) {
  Recorder recorder;
  RfstarFramer framer(recorder.callbacks());
  framer.feed(bytes_of("+DATA=" + std::string(5000, '7')));
  EXPECT_LE(framer.buffered(), 4096u);
  // Whatever is left, a line end and a valid frame bring framing back.
  framer.feed(bytes_of("\n" + data("ok")));
  ASSERT_FALSE(recorder.events.empty());
  EXPECT_EQ(recorder.events.back(), "packet:ok");
}

TEST(RfstarFramer, EveryReadSizeGivesTheSamePackets) {
  const std::string stream = "+ROLE:RECEPTOR\r\n" + data(tricky) + "\r\n" + data(longest) + "+VERSION:9\r\n";
  // One-byte reads cut the stream at every possible place, and the larger sizes shift the cuts
  // through headers, packets and line ends. buffered() must end at 0, so the CRLF after the first
  // packet has to be swallowed as well.
  for (std::size_t step = 1; step <= 17; ++step) {
    Recorder recorder;
    RfstarFramer framer(recorder.callbacks());
    for (std::size_t i = 0; i < stream.size(); i += step) {
      framer.feed(bytes_of(stream.substr(i, step)));
    }
    const std::vector<std::string> expected{"role:RECEPTOR", "packet:" + tricky, "packet:" + longest, "version:9"};
    EXPECT_EQ(recorder.events, expected) << "step " << step;
    EXPECT_EQ(framer.buffered(), 0u);
  }
}

}  // namespace
}  // namespace tarnel

/*
 * Feeds byte strings to a BtdFramer and checks what it reports and how many bytes it keeps.
 * frame() and name_answer() build the stream, a Recorder turns the three callbacks into one
 * ordered list of strings, and buffered() shows what still waits for more input. A table covers
 * single situations, from length digits to frames cut short. Separate tests cover byte-by-byte
 * arrival, the limit on useless input and a handler that throws.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/BtdFramer.h"
#include "link_test_support.h"

namespace tarnel {
namespace {

using test::bytes_of;

// "\r\n+DATA", 11 receiver bytes, N, ",", the leading byte, the packet, "\r\n".
std::string frame(const std::string& packet, std::string length = "") {
  // The length counts the leading byte as well as the packet, so "abc" gives 4. A caller passes
  // its own text to send a length that disagrees with the packet.
  if (length.empty()) {
    length = std::to_string(packet.size() + 1);
  }
  // For "abc" this makes 7 + 11 + 1 + 1 + 1 + 3 + 2 = 26 bytes; the left-over counts in the tests
  // come from the same sum.
  return "\r\n+DATA" + std::string("=0123456789") + length + "," + "\xC5" + packet + "\r\n";
}

// A name answer carries no length: its closing CRLF is the sole sign that it is complete.
std::string name_answer(const std::string& name) { return "\r\n+NAME=" + name + "\r\n"; }

// Everything a framer reports, in the order it was reported.
struct Recorder {
  std::vector<std::string> events;
  // The callbacks hold a pointer to this Recorder, so it must stay in place and outlive the
  // framer. The tests declare it first for that reason.
  FramerEvents callbacks() {
    FramerEvents e;
    e.packet = [this](const Bytes& p) { events.push_back("packet:" + std::string(p.begin(), p.end())); };
    e.name = [this](const std::string& n) { events.push_back("name:" + n); };
    e.log = [this](const std::string& l) { events.push_back("log:" + l); };
    return e;
  }
};

struct BtdCase {
  // Becomes the test's name through the generator at the end of the table, so it must be unique
  // and made of letters, digits and underscores.
  const char* label;
  // Each element is one call to feed(), so a frame can be split at a chosen byte.
  std::vector<std::string> reads;
  std::vector<std::string> expected;
  // Bytes still buffered after the last read; zero means that everything was either reported or
  // dropped.
  std::size_t left_over = 0;
};

class BtdFramerCases : public testing::TestWithParam<BtdCase> {};

TEST_P(BtdFramerCases, ReportsFramesAndAnswersInStreamOrder) {
  const BtdCase& c = GetParam();
  Recorder recorder;
  BtdFramer framer(recorder.callbacks());
  for (const std::string& read : c.reads) {
    framer.feed(bytes_of(read));
  }
  EXPECT_EQ(recorder.events, c.expected);
  EXPECT_EQ(framer.buffered(), c.left_over);
}

const std::string packet_20(20, 'p');
// With the leading byte the length is 151, which needs three digits. The bytes lie outside
// printable text, so a framer that treated packets as text would fail here.
const std::string packet_150 = std::string(75, '\x01') + std::string(75, '\xFE');

// In garbled_length_ahead_of_name_and_frame the length 20 covers the 6 bytes left of the first
// frame, the 11 of the name answer and 3 of the next frame. The two bytes after that are "DA" and
// not CRLF, so the header is rejected, yet the name and the frame it spanned are still reported.
// Where a name is still arriving, the cut frame stays buffered too: 40 + 9 = 49 bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, BtdFramerCases,
    testing::Values(
        BtdCase{"one_digit", {frame("abc")}, {"packet:abc"}},
        BtdCase{"two_digits", {frame(packet_20)}, {"packet:" + packet_20}},
        BtdCase{"three_digits", {frame(packet_150)}, {"packet:" + packet_150}},
        BtdCase{"length_one_is_empty_packet", {frame("", "1")}, {"packet:"}},
        BtdCase{"length_zero_is_empty_packet",
                {"\r\n+DATA=01234567890,\r\n" + frame("z")},
                {"packet:", "packet:z"}},
        BtdCase{"packet_bytes_may_hold_crlf_and_headers",
                {frame("\r\n+DATA\r\n+NAME=x\r\n")},
                {"packet:\r\n+DATA\r\n+NAME=x\r\n"}},
        BtdCase{"garbage_ahead_is_dropped", {std::string("noise\x00\xFF", 7) + frame("ok")}, {"packet:ok"}},
        BtdCase{"two_frames_in_one_read", {frame("one") + frame("two")}, {"packet:one", "packet:two"}},
        BtdCase{"name_answer", {name_answer("TARNEL-RX")}, {"name:TARNEL-RX"}},
        BtdCase{"empty_name", {name_answer("")}, {"name:"}},
        BtdCase{"utf8_name", {name_answer("Receptor \xC3\xB1")}, {"name:Receptor \xC3\xB1"}},
        BtdCase{"broken_utf8_becomes_replacement",
                {name_answer("a\xFF" "b\xE2\x82")},
                {"name:a\xEF\xBF\xBD" "b\xEF\xBF\xBD"}},
        BtdCase{"name_ahead_of_frame", {name_answer("R") + frame("data")}, {"name:R", "packet:data"}},
        BtdCase{"frame_ahead_of_name_is_kept", {frame("data") + name_answer("R")}, {"packet:data", "name:R"}},
        BtdCase{"name_among_frames",
                {frame("one") + name_answer("R") + frame("two")},
                {"packet:one", "name:R", "packet:two"}},
        BtdCase{"name_answer_waits_for_its_end", {"\r\n+NAME=TAR", "NEL\r", "\n"}, {"name:TARNEL"}},
        BtdCase{"incomplete_frame_waits", {frame("abcdef").substr(0, 25)}, {}, 25},
        BtdCase{"non_digit_length_is_skipped",
                {"\r\n+DATA=0123456789x,\xC5zz\r\n" + frame("good")},
                {"log:Cabecera +DATA BTD no valida", "packet:good"}},
        BtdCase{"non_digit_in_three_digits_is_skipped",
                {"\r\n+DATA=01234567891a2,\xC5zz\r\n" + frame("good")},
                {"log:Cabecera +DATA BTD no valida", "packet:good"}},
        BtdCase{"short_header_waits", {"\r\n+DATA=0123"}, {}, 12},
        // A header whose frame was cut short by lost bytes never completes.
        BtdCase{"header_cut_after_its_length_ahead_of_name",
                {"\r\n+DATA=012345678999,", name_answer("R")},
                {"log:Trama +DATA BTD incompleta descartada", "name:R"}},
        BtdCase{"cut_frame_ahead_of_names",
                {frame(packet_150).substr(0, 40), name_answer("R") + name_answer("S")},
                {"log:Trama +DATA BTD incompleta descartada", "name:R", "name:S"}},
        BtdCase{"cut_frame_ahead_of_a_name_still_arriving", {frame(packet_150).substr(0, 40) + "\r\n+NAME=R"}, {}, 49},
        // A length that does not lead to the frame's closing CRLF.
        BtdCase{"garbled_length_ahead_of_name_and_frame",
                {frame("abc", "20") + name_answer("R") + frame("ok")},
                {"log:Cabecera +DATA BTD no valida", "name:R", "packet:ok"}}),
    [](const testing::TestParamInfo<BtdCase>& info) { return std::string(info.param.label); });

TEST(BtdFramer, FrameSplitOverManyReadsIsDeliveredOnceWithItsLastByte) {
  for (const std::string& packet : {std::string("abc"), packet_20, packet_150}) {
    Recorder recorder;
    BtdFramer framer(recorder.callbacks());
    const std::string bytes = "junk" + frame(packet);
    // Stops one byte short, so the final LF is still missing when the test checks that nothing was
    // reported.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
      framer.feed(bytes_of(bytes.substr(i, 1)));
    }
    EXPECT_TRUE(recorder.events.empty()) << packet.size();
    framer.feed(bytes_of(bytes.substr(bytes.size() - 1)));
    EXPECT_EQ(recorder.events, std::vector<std::string>{"packet:" + packet});
    EXPECT_EQ(framer.buffered(), 0u);
  }
}

TEST(BtdFramer, BufferWithoutFramesIsCutToItsTail) {
  Recorder recorder;
  BtdFramer framer(recorder.callbacks());
  framer.feed(bytes_of(std::string(4096, 'x')));
  // Exactly 4096 bytes are still kept whole; one more triggers the cut to the last 256.
  EXPECT_EQ(framer.buffered(), 4096u);
  framer.feed(bytes_of("y"));
  EXPECT_EQ(framer.buffered(), 256u);
  // Framing goes on afterwards.
  framer.feed(bytes_of(frame("after")));
  EXPECT_EQ(recorder.events, std::vector<std::string>{"packet:after"});
}

TEST(BtdFramer, ThrowingHandlerLeavesTheFrameTaken) {
  FramerEvents events;
  int calls = 0;
  events.packet = [&calls](const Bytes&) {
    ++calls;
    throw std::runtime_error("handler failed");
  };
  BtdFramer framer(events);
  // The exception passes through feed() to the caller, and the second frame is not handled in that
  // call.
  EXPECT_THROW(framer.feed(bytes_of(frame("a") + frame("b"))), std::runtime_error);
  EXPECT_EQ(calls, 1);
  // The failing frame is gone; the next one is still there.
  EXPECT_EQ(framer.buffered(), frame("b").size());
}

}  // namespace
}  // namespace tarnel

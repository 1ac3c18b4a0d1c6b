/*
 * Cuts the byte stream a receiver hears into packets and text lines and hands each to a callback.
 * Feeding appends to one buffer and then takes steps from its front: a step that removes bytes
 * leads to another, and one that finds a command incomplete leaves the buffer alone until more
 * bytes come. The two packet framings are tried before lines, because a packet's own bytes may
 * hold line ends.
 */
#include "ReceiverCommandParser.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace tarnel::sim {

namespace {

constexpr std::string_view NDSEND = "AT+NDSEND=";
constexpr std::string_view SEND = "AT+SEND=";
constexpr std::size_t BUFFER_LIMIT = 4096;

bool starts_with(const Bytes& buffer, std::string_view prefix) {
  return buffer.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), buffer.begin());
}

// The buffer is a beginning of `header` that has not arrived whole yet.
bool partial_of(const Bytes& buffer, std::string_view header) {
  return buffer.size() < header.size() && std::equal(buffer.begin(), buffer.end(), header.begin());
}

void erase_front(Bytes& buffer, std::size_t count) {
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(std::min(count, buffer.size())));
}

bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }

}  // namespace

ReceiverCommandParser::ReceiverCommandParser(CommandEvents events) : events_(std::move(events)) {}

void ReceiverCommandParser::feed(ByteView data) {
  buffer_.insert(buffer_.end(), data.begin(), data.end());
  while (!buffer_.empty() && take_one()) {
  }
  // A packet frame still awaited is at most 14 + 999 + 2 = 1015 bytes, so what reaches this limit
  // is text with no line feed. The last 256 bytes are kept.
  if (buffer_.size() > BUFFER_LIMIT) {
    erase_front(buffer_, buffer_.size() - BUFFER_LIMIT / 16);
  }
}

bool ReceiverCommandParser::take_ndsend() {
  constexpr std::size_t header = NDSEND.size() + 4;  // three digits and a comma
  if (buffer_.size() < header) {
    return false;
  }
  std::size_t length = 0;
  for (std::size_t i = NDSEND.size(); i < NDSEND.size() + 3; ++i) {
    // Without its first byte the text no longer matches the prefix, so the next step handles the
    // rest as noise or as a line.
    if (!is_digit(buffer_[i])) {
      erase_front(buffer_, 1);  // not a command after all
      return true;
    }
    length = length * 10 + (buffer_[i] - '0');
  }
  if (buffer_[NDSEND.size() + 3] != ',') {
    erase_front(buffer_, 1);
    return true;
  }
  // The two closing bytes are counted but not compared: "012," needs 14 + 12 + 2 = 28 bytes in the
  // buffer.
  if (buffer_.size() < header + length + 2) {
    return false;
  }
  const Bytes packet(buffer_.begin() + header, buffer_.begin() + static_cast<std::ptrdiff_t>(header + length));
  erase_front(buffer_, header + length + 2);
  if (events_.packet) {
    events_.packet(packet, Framing::btd);
  }
  return true;
}

bool ReceiverCommandParser::take_send() {
  const auto cr = std::find(buffer_.begin() + SEND.size(), buffer_.end(), '\r');
  if (cr == buffer_.end()) {
    // With 11 bytes the CR may still follow three digits; a twelfth byte without one rules that
    // out.
    if (buffer_.size() > SEND.size() + 3) {
      erase_front(buffer_, 1);  // no length ends within three digits
      return true;
    }
    return false;
  }
  const auto digits = std::span(buffer_.begin() + SEND.size(), cr);
  if (digits.empty() || digits.size() > 3 || !std::all_of(digits.begin(), digits.end(), is_digit)) {
    erase_front(buffer_, 1);
    return true;
  }
  std::size_t length = 0;
  for (const std::uint8_t d : digits) {
    length = length * 10 + (d - '0');
  }
  // For "AT+SEND=20\r" the packet starts at 11 and is whole once 31 bytes are there.
  const auto start = static_cast<std::size_t>(cr - buffer_.begin()) + 1;
  if (buffer_.size() < start + length) {
    return false;
  }
  const Bytes packet(buffer_.begin() + static_cast<std::ptrdiff_t>(start),
                     buffer_.begin() + static_cast<std::ptrdiff_t>(start + length));
  erase_front(buffer_, start + length);
  if (events_.packet) {
    events_.packet(packet, Framing::rfstar);
  }
  return true;
}

bool ReceiverCommandParser::take_one() {
  if (starts_with(buffer_, NDSEND)) {
    return take_ndsend();
  }
  if (starts_with(buffer_, SEND)) {
    return take_send();
  }
  // "AT+N" may become a packet or "AT+NAME", so it waits; the next letter settles it.
  if (partial_of(buffer_, NDSEND) || partial_of(buffer_, SEND)) {
    return false;
  }
  const auto lf = std::find(buffer_.begin(), buffer_.end(), '\n');
  // The search skips byte 0, so that a command already at the front is not dropped as noise; its
  // result is one less than the place in the buffer.
  const auto at = find_subarray(ByteView(buffer_).subspan(1), as_bytes("AT+"));
  if (at >= 0 && buffer_.begin() + at + 1 < lf) {
    erase_front(buffer_, static_cast<std::size_t>(at) + 1);  // noise ahead of a command
    return true;
  }
  if (lf == buffer_.end()) {
    return false;
  }
  std::string line(buffer_.begin(), lf);
  erase_front(buffer_, static_cast<std::size_t>(lf - buffer_.begin()) + 1);
  std::erase(line, '\r');
  if (line == "AT+NAME") {
    if (events_.query) events_.query(Query::name);
  } else if (line == "AT+ROLE?") {
    if (events_.query) events_.query(Query::role);
  } else if (line == "AT+VERSION?") {
    if (events_.query) events_.query(Query::version);
  } else if (!line.empty() && events_.other) {
    events_.other(line);
  }
  return true;
}

}  // namespace tarnel::sim

/*
 * Cuts the RFSTAR byte stream into raw packets and text lines, however the bytes were split
 * between reads. Each feed appends to one buffer and then takes items off its front until the rest
 * is incomplete. A valid data header sets the awaited length, and while that is set the next bytes
 * are taken by count alone. Lines go through a filter that passes on role and version answers and
 * drops other text.
 */
#include "link/RfstarFramer.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "foundations/text.h"
#include "foundations/constants.h"
#include "link/link_constants.h"
#include "link/text_decoding.h"

namespace tarnel {

namespace {

constexpr std::string_view DATA_HEADER = "+DATA=";
constexpr std::string_view ROLE_PREFIX = "+ROLE:";
constexpr std::string_view VERSION_PREFIX = "+VERSION:";

void erase_front(Bytes& buffer, std::size_t count) {
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
}

std::optional<std::size_t> find_byte(const Bytes& buffer, std::uint8_t byte) {
  const auto it = std::find(buffer.begin(), buffer.end(), byte);
  if (it == buffer.end()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(it - buffer.begin());
}

bool starts_with(ByteView bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// The text after the first ':' of a line.
std::string_view after_colon(std::string_view line) {
  const auto colon = line.find(':');
  return colon == std::string_view::npos ? std::string_view{} : line.substr(colon + 1);
}

}  // namespace

RfstarFramer::RfstarFramer(FramerEvents events) : events_(std::move(events)) {}

void RfstarFramer::feed(ByteView data) {
  buffer_.insert(buffer_.end(), data.begin(), data.end());
  // A true result from take_one means bytes were consumed, so the loop ends once the rest is
  // incomplete or gone.
  while (!buffer_.empty() && take_one()) {
  }
}

void RfstarFramer::log(const std::string& text) const {
  if (events_.log) {
    events_.log(text);
  }
}

void RfstarFramer::bound_buffer() {
  if (buffer_.size() > FRAMER_BUFFER_LIMIT) {
    // Relies on FRAMER_BUFFER_KEEP being no larger than FRAMER_BUFFER_LIMIT; otherwise this
    // unsigned subtraction could wrap.
    erase_front(buffer_, buffer_.size() - FRAMER_BUFFER_KEEP);
  }
}

bool RfstarFramer::take_one() {
  if (_rfstar_binary_length) {
    // Raw packet bytes are never searched for headers or line ends.
    if (buffer_.size() < *_rfstar_binary_length) {
      return false;
    }
    const Bytes packet(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(*_rfstar_binary_length));
    erase_front(buffer_, packet.size());
    // Bytes and length are cleared before the callback, so if it throws, the next feed starts
    // right after this packet.
    _rfstar_binary_length.reset();
    if (events_.packet) {
      events_.packet(packet);
    }
    return true;
  }
  if (starts_with(buffer_, DATA_HEADER)) {
    return take_header();
  }
  const auto lf = find_byte(buffer_, '\n');
  const auto header = find_subarray(buffer_, as_bytes(DATA_HEADER));
  // A header at position 0 was taken above, so a match here has text before it. If a line end
  // comes first, that line is taken first and the header waits for a later round.
  if (header > 0 && (!lf || static_cast<std::size_t>(header) < *lf)) {
    // Text ahead of a header is a line of its own.
    auto line = ByteView(buffer_).first(static_cast<std::size_t>(header));
    while (!line.empty() && line.front() == '\r') line = line.subspan(1);
    while (!line.empty() && line.back() == '\r') line = line.first(line.size() - 1);
    const Bytes text(line.begin(), line.end());
    erase_front(buffer_, static_cast<std::size_t>(header));
    if (!text.empty()) {
      handle_line(text);
    }
    return true;
  }
  if (!lf) {
    // The tail may be the start of a header, such as "+DA", so it stays buffered until more bytes
    // arrive.
    bound_buffer();
    return false;
  }
  auto line = ByteView(buffer_).first(*lf);
  while (!line.empty() && line.back() == '\r') line = line.first(line.size() - 1);
  const Bytes text(line.begin(), line.end());
  erase_front(buffer_, *lf + 1);
  if (!text.empty()) {
    handle_line(text);
  }
  return true;
}

bool RfstarFramer::take_header() {
  // The header itself holds no '\r', so the one found lies at or past its end and the length range
  // below is never reversed.
  const auto cr = find_byte(buffer_, '\r');
  if (!cr) {
    // A header that never ends must not hold the buffer forever.
    bound_buffer();
    return false;
  }
  const std::string length_text(buffer_.begin() + static_cast<std::ptrdiff_t>(DATA_HEADER.size()),
                                buffer_.begin() + static_cast<std::ptrdiff_t>(*cr));
  // The header is dropped even when its length proves bad, so parsing goes on behind it instead of
  // meeting it again.
  erase_front(buffer_, *cr + 1);
  const bool digits = !length_text.empty() && std::all_of(length_text.begin(), length_text.end(),
                                                          [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) {
    log("Cabecera +DATA RFSTAR no valida");
    return true;
  }
  // The value as decimal text without leading zeros; more than 3 digits is out of range anyway.
  const auto first = length_text.find_first_not_of('0');
  // "007" becomes "7" and is accepted if within the maximum; "000" becomes "0" and is refused
  // below. The three-digit cap also keeps the sum from overflowing on a long run of digits.
  const std::string value_text = first == std::string::npos ? "0" : length_text.substr(first);
  std::size_t value = 0;
  if (value_text.size() <= 3) {
    for (const char c : value_text) {
      value = value * 10 + static_cast<std::size_t>(c - '0');
    }
  }
  if (value_text.size() > 3 || value < 1 || value > static_cast<std::size_t>(MAX_PAYLOAD_RFSTAR)) {
    log("Longitud +DATA RFSTAR no valida: " + value_text);
    return true;
  }
  _rfstar_binary_length = value;
  return true;
}

void RfstarFramer::handle_line(ByteView line) {
  const std::string text = decode_ascii_lossy(line);
  if (text.starts_with(ROLE_PREFIX)) {
    if (events_.role) {
      // Upper case lets "+ROLE:receptor" match the exact "RECEPTOR" that SerialConnection::on_role
      // compares with.
      events_.role(ascii_upper(trim_blanks(after_colon(text))));
    }
  } else if (text.starts_with(VERSION_PREFIX)) {
    if (events_.version) {
      events_.version(std::string(trim_blanks(after_colon(text))));
    }
  }
}

}  // namespace tarnel

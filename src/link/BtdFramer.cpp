#include "link/BtdFramer.h"

#include <string_view>
#include <utility>

#include "link/link_constants.h"
#include "link/text_decoding.h"

namespace tarnel {

namespace {

constexpr std::string_view NAME_HEADER = "\r\n+NAME=";
constexpr std::string_view DATA_HEADER = "\r\n+DATA";
constexpr std::string_view CRLF = "\r\n";
// "\r\n+DATA" and the 11 receiver bytes stand before the length digits.
constexpr std::size_t DIGITS_OFFSET = 18;
// A data frame cannot be read before this many bytes are there.
constexpr std::size_t MIN_HEADER_BYTES = 21;

std::optional<std::size_t> find_from(const Bytes& buffer, std::string_view needle, std::size_t from = 0) {
  if (from > buffer.size()) {
    return std::nullopt;
  }
  const auto at = find_subarray(ByteView(buffer).subspan(from), as_bytes(needle));
  if (at < 0) {
    return std::nullopt;
  }
  return from + static_cast<std::size_t>(at);
}

bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }

void erase_front(Bytes& buffer, std::size_t count) {
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
}

}  // namespace

BtdFramer::BtdFramer(FramerEvents events) : events_(std::move(events)) {}

void BtdFramer::feed(ByteView data) {
  buffer_.insert(buffer_.end(), data.begin(), data.end());
  while (true) {
    while (take_one()) {
    }
    if (buffer_.size() <= FRAMER_BUFFER_LIMIT) {
      return;
    }
    // Nothing framed in 4 KiB: keep only the tail, where the next header may begin.
    erase_front(buffer_, buffer_.size() - FRAMER_BUFFER_KEEP);
  }
}

bool BtdFramer::take_one() {
  const auto name = find_from(buffer_, NAME_HEADER);
  const auto data = find_from(buffer_, DATA_HEADER);
  if (name && (!data || *name < *data)) {
    return take_name_answer(*name);
  }
  if (take_data_frame(data)) {
    return true;
  }
  // The data frame at the front is not complete. The receiver writes each frame
  // and each answer whole, so a complete name answer behind its header means
  // that the frame was cut short: it would never end, and waiting for its
  // length would swallow every answer that follows.
  if (!name || !find_from(buffer_, CRLF, *name + 2)) {
    return false;
  }
  if (events_.log) {
    events_.log("Trama +DATA BTD incompleta descartada");
  }
  return take_name_answer(*name);
}

bool BtdFramer::take_name_answer(std::size_t start) {
  const auto end = find_from(buffer_, CRLF, start + 2);
  if (!end) {
    return false;  // the rest of the answer is still on its way
  }
  const std::size_t text_start = start + NAME_HEADER.size();
  const std::string name = decode_utf8_lossy(ByteView(buffer_).subspan(text_start, *end - text_start));
  erase_front(buffer_, *end + CRLF.size());
  if (events_.name) {
    events_.name(name);
  }
  return true;
}

bool BtdFramer::take_data_frame(std::optional<std::size_t> header) {
  if (buffer_.size() < MIN_HEADER_BYTES || !header) {
    return false;
  }
  if (*header > 0) {
    erase_front(buffer_, *header);  // bytes ahead of a header belong to no frame
    return true;
  }
  std::size_t digits = 3;
  if (buffer_[19] == ',') {
    digits = 1;
  } else if (buffer_[20] == ',') {
    digits = 2;
  }
  std::size_t length = 0;
  for (std::size_t i = DIGITS_OFFSET; i < DIGITS_OFFSET + digits; ++i) {
    if (!is_digit(buffer_[i])) {
      // Not a length: drop this header and look for the next one.
      erase_front(buffer_, DATA_HEADER.size());
      if (events_.log) {
        events_.log("Cabecera +DATA BTD no valida");
      }
      return true;
    }
    length = length * 10 + (buffer_[i] - '0');
  }
  const std::size_t frame_size = MIN_HEADER_BYTES + digits + length;
  if (buffer_.size() < frame_size) {
    return false;
  }
  if (buffer_[frame_size - 2] != '\r' || buffer_[frame_size - 1] != '\n') {
    // The length does not lead to the frame's end: a garbled header, whose
    // frame would hold the bytes of what follows it.
    erase_front(buffer_, DATA_HEADER.size());
    if (events_.log) {
      events_.log("Cabecera +DATA BTD no valida");
    }
    return true;
  }
  // The first counted byte is the receiver's own and is not part of the packet.
  const std::size_t packet_start = DIGITS_OFFSET + digits + 2;
  const std::size_t packet_size = length > 1 ? length - 1 : 0;
  Bytes packet(buffer_.begin() + static_cast<std::ptrdiff_t>(packet_start),
               buffer_.begin() + static_cast<std::ptrdiff_t>(packet_start + packet_size));
  erase_front(buffer_, frame_size);
  if (events_.packet) {
    events_.packet(packet);
  }
  return true;
}

}  // namespace tarnel

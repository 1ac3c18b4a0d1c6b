#pragma once
// BTD receiver stream: data frames "\r\n+DATA" + 11 receiver bytes + N + "," +
// leading byte + packet + "\r\n", and name answers "\r\n+NAME=" name "\r\n".
// Frames and answers are taken in the order they stand, so a logger packet that
// arrives just before a name answer is delivered, not dropped with the bytes ahead
// of the answer. A frame that cannot be complete (a header cut short or garbled)
// never holds back the answers behind it.

#include <optional>

#include "link/Framer.h"

namespace tarnel {

class BtdFramer final : public Framer {
 public:
  explicit BtdFramer(FramerEvents events);

  void feed(ByteView data) override;
  std::size_t buffered() const override { return buffer_.size(); }

 private:
  // One step; false when nothing could be taken out.
  bool take_one();
  bool take_name_answer(std::size_t start);
  bool take_data_frame(std::optional<std::size_t> header);

  FramerEvents events_;
  Bytes buffer_;
};

}  // namespace tarnel

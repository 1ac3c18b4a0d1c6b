#pragma once
// RFSTAR receiver stream: data frames "+DATA=" length "\r" followed by exactly that
// many raw packet bytes; everything else is text lines ending in "\n", of which
// "+ROLE:" and "+VERSION:" matter.

#include <optional>

#include "link/Framer.h"

namespace tarnel {

class RfstarFramer final : public Framer {
 public:
  explicit RfstarFramer(FramerEvents events);

  void feed(ByteView data) override;
  std::size_t buffered() const override { return buffer_.size(); }

 private:
  bool take_one();
  bool take_header();
  void handle_line(ByteView line);
  void log(const std::string& text) const;
  // Keeps only the tail when too much has gathered without a frame or line.
  void bound_buffer();

  FramerEvents events_;
  Bytes buffer_;
  // Raw packet bytes awaited after a valid header.
  std::optional<std::size_t> _rfstar_binary_length;
};

}  // namespace tarnel

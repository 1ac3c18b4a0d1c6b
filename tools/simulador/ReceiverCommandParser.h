#pragma once
// What a receiver hears from the program: identity queries ("AT+NAME",
// "AT+ROLE?", "AT+VERSION?") and packets for the loggers, framed
// "AT+NDSEND=LLL,<packet>\r\n" (btd) or "AT+SEND=<len>\r<packet>" (rfstar).

#include <functional>
#include <string>

#include "foundations/byte_helpers.h"

namespace tarnel::sim {

enum class Query { name, role, version };
enum class Framing { btd, rfstar };

struct CommandEvents {
  std::function<void(Query)> query;
  std::function<void(const Bytes&, Framing)> packet;
  // Any other complete line, without its line end.
  std::function<void(const std::string&)> other;
};

class ReceiverCommandParser {
 public:
  explicit ReceiverCommandParser(CommandEvents events);
  void feed(ByteView data);
  std::size_t buffered() const { return buffer_.size(); }

 private:
  // One step; false when more bytes are needed.
  bool take_one();
  bool take_ndsend();
  bool take_send();

  CommandEvents events_;
  Bytes buffer_;
};

}  // namespace tarnel::sim

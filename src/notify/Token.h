#pragma once
// A Telegram bot as the installation knows it: its user name and its credential.

#include <string>

namespace tarnel {

struct Token {
  // The bot's user name, without "@".
  std::string name;
  // The credential issued by Telegram. Never logged.
  std::string token;

  friend bool operator==(const Token&, const Token&) = default;
};

}  // namespace tarnel

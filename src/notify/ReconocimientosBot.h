#pragma once
// What the bot's acknowledgement commands ("/reconocer", "/pendientes" and
// the "Reconocer" button under an alarm) ask of the alarm layer. The bot only
// carries the conversation: who may answer, and which message is the comment;
// whether an excursion exists and what acknowledging it does is the alarms'.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnel {

// Someone writing to the bot.
struct RemitenteTelegram {
  std::int64_t chat = 0;
  std::int64_t id = 0;  // the user's own Telegram id (the chat's in a private chat)
  std::string nombre;   // first and last name as Telegram gives them

  bool operator==(const RemitenteTelegram&) const = default;
};

struct ReconocimientosBot {
  // Why excursion `numero` cannot be acknowledged now (there is none, it
  // already is), as the chat is told; nothing when it can.
  std::function<std::optional<std::string>(std::int64_t numero)> impedimento;
  // Acknowledges excursion `numero` with `comentario`; the answer to the chat
  // (the confirmation, or why not).
  std::function<std::string(std::int64_t numero, const RemitenteTelegram& quien, const std::string& comentario)>
      reconocer;
  // The answer to "/pendientes", one text per message.
  std::function<std::vector<std::string>()> pendientes;
};

}  // namespace tarnel

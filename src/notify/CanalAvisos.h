#pragma once
// One way out for alarm texts (Telegram, the broker, e-mail): a transport that
// names the recipients a new alarm goes to and then says, for each attempt at
// one of them, whether it was delivered. It never decides when to alarm nor
// when to try again: the outbox does.

#include <functional>
#include <string>
#include <vector>

#include "notify/Aviso.h"

namespace tarnel {

enum class Entrega {
  entregado,   // the peer confirmed it
  reintentar,  // not now (network, server error, cancelled): try again later
  rechazado,   // never (a chat that blocked the bot): drop it; the channel says why in the log
};

struct CanalAvisos {
  using Cancelado = std::function<bool()>;

  // Names the channel in the outbox's rows and log lines: "Telegram", "MQTT".
  std::string nombre;
  // The recipients of a new alarm as the channel stands now (each subscribed
  // chat, the broker's topic); none while the channel is off. Any thread,
  // quick, no network.
  std::function<std::vector<std::string>(const Aviso&)> destinos;
  // One attempt at one recipient, on the channel's delivery thread; may take
  // seconds, and is abandoned soon after `cancelado` turns true. Throwing
  // counts as `reintentar`.
  std::function<Entrega(const std::string& destino, const Aviso& aviso, const Cancelado& cancelado)> entregar;
};

}  // namespace tarnel

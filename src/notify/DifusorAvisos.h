#pragma once
// Where alarm texts go out. Telegram's subscribed chats are one channel; a site
// may add others at start (a broker that many PCs feed). The senders decide
// when to alarm and what to say; a channel only carries the text.
//
// Threads: channels are added while wiring, before any sender starts; `enviar`
// runs on the sender's thread, one channel after the other, and is never called
// under the store lock (a channel may take seconds).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundations/Mac.h"
#include "foundations/thread_names.h"

namespace tarnel {

enum class TipoAviso {
  temperatura,
  bateria,
  inactividad,
  sincronizacion_reanudada,
  normalizada,  // a live excursion is over
  excursion,    // found in a downloaded history
};

// The kind's stable name for channels that carry it as data: "temperatura",
// "bateria", "inactividad", "reanudacion", "normalizada", "excursion".
std::string_view nombre_tipo_aviso(TipoAviso tipo);

struct Aviso {
  TipoAviso tipo;
  std::string texto;
  std::int64_t hora;  // Unix seconds of the event
  // The logger the alarm is about; none for an alarm about the installation.
  std::optional<Mac> mac;
  // Asked by channels while they deliver; true when the sender is stopping
  // and a delivery under way should be abandoned. Empty: never.
  std::function<bool()> cancelado = {};
};

class DifusorAvisos {
 public:
  using Canal = std::function<void(const Aviso &)>;

  explicit DifusorAvisos(LogFn log = {});

  // `nombre` names the channel in the log line of a failed delivery.
  void anadir_canal(std::string nombre, Canal canal);
  // Every channel in turn; one that throws is logged and the others still get
  // the alarm.
  void enviar(const Aviso &aviso) const;

 private:
  LogFn _log;
  std::vector<std::pair<std::string, Canal>> _canales;
};

}  // namespace tarnel

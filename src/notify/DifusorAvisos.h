#pragma once
// Where alarm texts go out: the outbox. Every alarm is written, once per
// recipient of every channel (each subscribed Telegram chat, the broker's
// alarm topic), to `avisos_pendientes` before anything is sent, and leaves it
// only when its channel confirms it. A failed attempt is tried again after
// 30 s, doubling up to 15 min, in order per recipient (a later alarm to the
// same chat waits behind the one that failed), across restarts, until it is
// delivered or 24 h old. One delivered more than 2 min after it was decided
// says so at its end. When the database cannot be written the alarms are kept
// in memory, delivered all the same, and stored once it can be written again.
// The senders decide when to alarm and what to say; a channel only carries
// the text and says whether it arrived.
//
// Threads: channels are added while wiring, before `abrir` and `iniciar`.
// `enviar` runs on the senders' threads and returns at once: it asks each
// channel for its recipients and writes the rows, never waiting for a network.
// Each channel delivers on a thread of its own ("TarnelAvisos-{canal}"), so a
// slow broker never holds up Telegram. The queues' lock is never held across a
// delivery, a channel's call or a database write; a second lock orders the
// outbox's own database work and is taken before it. Nothing here takes the
// store lock or is called under it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundations/Clock.h"
#include "foundations/thread_names.h"
#include "notify/AlmacenAvisos.h"
#include "notify/Aviso.h"
#include "notify/CanalAvisos.h"

namespace tarnel {

class DifusorAvisos {
 public:
  static constexpr double PRIMER_REINTENTO_S = 30.0;
  static constexpr double REINTENTO_MAXIMO_S = 900.0;
  static constexpr std::int64_t CADUCIDAD_S = 86400;
  // Delivered later than this after it was decided, an alarm says so.
  static constexpr std::int64_t RETRASO_INDICADO_S = 120;
  // While the database refuses writes, how often storing is tried again.
  static constexpr double REINTENTO_GUARDADO_S = 30.0;

  explicit DifusorAvisos(LogFn log = {}, std::shared_ptr<Clock> reloj = {});
  // Stops the delivery threads.
  ~DifusorAvisos();
  DifusorAvisos(const DifusorAvisos&) = delete;
  DifusorAvisos& operator=(const DifusorAvisos&) = delete;

  void anadir_canal(CanalAvisos canal);
  // Keeps the outbox in this database from now on, taking the alarms an
  // earlier run left undelivered. A database that cannot be read or written
  // is logged; the outbox then works in memory and tries it again later.
  void abrir(const std::filesystem::path& ruta_bd);
  // One delivery thread per channel.
  void iniciar();
  // Ends the delivery threads; an attempt in flight is abandoned and its
  // alarm stays in the outbox.
  void parar();

  // Queues the alarm for every recipient its channels name now. Never throws.
  void enviar(const Aviso& aviso);
  // Without delivery threads (tests, one-off tools): every attempt that is due
  // now, on the caller's thread.
  void entregar_pendientes();
  // The delivery threads look at the clock again (a test moved it).
  void despertar();

  // What waits, by order.
  std::vector<AvisoPendiente> pendientes() const;
  // Seconds before the next attempt after `intentos` failed ones.
  static double espera_tras(int intentos);

 private:
  struct Elemento {
    AvisoPendiente fila;
    bool guardado = false;
  };
  struct Cola {
    std::deque<Elemento> elementos;
    double proximo = 0;  // monotonic time of the next attempt
    bool en_curso = false;
  };
  using Clave = std::pair<std::size_t, std::string>;  // channel index, recipient

  // Attempts what is due on one channel's queues; the seconds until its next
  // attempt, none when nothing waits.
  std::optional<double> ronda(std::size_t canal);
  // Writes what the table lacks and removes what was delivered; loads the
  // earlier runs' rows first when they were not read yet.
  void sincronizar_bd(bool aunque_reciente_fallo);
  bool hay_que_sincronizar() const;  // needs _mutex
  void incorporar_filas(std::vector<AvisoPendiente> filas);  // needs _mutex
  std::optional<std::size_t> indice_canal(const std::string& nombre) const;
  void hilo(std::size_t canal);

  LogFn _log;
  std::shared_ptr<Clock> _reloj;
  std::vector<CanalAvisos> _canales;

  // Orders the outbox's database work; taken before _mutex, never under it.
  std::mutex _bd_mutex;
  std::optional<AlmacenAvisos> _almacen;

  mutable std::mutex _mutex;
  std::condition_variable _cambio;
  std::map<Clave, Cola> _colas;
  // Rows of a channel this run does not have: kept in the table, untouched.
  std::size_t _ajenas = 0;
  bool _cargado = false;
  std::int64_t _siguiente_orden = 1;
  std::vector<std::int64_t> _por_borrar;
  bool _fallo_guardado = false;
  double _proximo_guardado = 0;
  std::uint64_t _novedades = 0;
  bool _parando = false;
  std::atomic<bool> _cancelar{false};
  std::vector<std::thread> _hilos;
};

}  // namespace tarnel

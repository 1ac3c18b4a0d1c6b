#pragma once
// Tells the alarm channels (the Telegram subscribers) when a logger has not
// synchronised for three hours, once per silence, and again when it
// synchronises anew. The warning
// flag lives with the device (`aviso_inactividad_sync_enviado`), so a restart
// does not repeat a warning.
//
// Threads: the checks run on "TarnelInactividad", one every 30 s. Device fields
// are read and changed under the store lock (`MapaStore::bloquear`), which the
// watchdog never holds while it hands a message to the outbox.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "foundations/Clock.h"
#include "foundations/thread_names.h"
#include "model/Dispositivo.h"

namespace tarnel {

class MapaStore;
class DifusorAvisos;

class InactivityMonitor {
 public:
  InactivityMonitor(MapaStore& store, DifusorAvisos& avisos, LogFn log, std::shared_ptr<Clock> reloj = system_clock());
  ~InactivityMonitor();
  InactivityMonitor(const InactivityMonitor&) = delete;
  InactivityMonitor& operator=(const InactivityMonitor&) = delete;

  // Starts the watchdog thread unless it runs; the first check runs at once.
  void start();
  // Ends the watchdog thread and waits for it, within about a second.
  void stop();

  // A logger acknowledged the start of a synchronisation: sends the return
  // message when it had been warned, clears the flag, sets the last
  // synchronisation to now and stores the device, unless it is no longer stored.
  //
  // Called by the sync engine on the reader thread WITHOUT the store's lock:
  // the device fields are read and changed under that lock here, and the
  // return message goes to the outbox outside it. Errors reach the caller.
  void on_sync_recibida(Dispositivo& dispositivo);

  // One pass over the devices; the watchdog thread runs it every 30 s.
  void comprobar();

  // The last synchronisation text as Unix seconds: "%d/%m/%Y %H:%M", else
  // "%d/%m/%Y %H:%M:%S", as local time; nothing for "" or any other form.
  static std::optional<std::int64_t> leer_ultima_sincro(const std::string& texto);

 private:
  void _bucle();

  MapaStore& _store;
  DifusorAvisos& _avisos;
  LogFn _log;
  std::shared_ptr<Clock> _reloj;
  std::mutex _start_mutex;
  std::atomic<bool> _running{false};
  std::thread _thread;

  // Per device, the last synchronisation text seen and where it lies on the
  // monotonic clock: three hours are counted there, whatever is done to the
  // wall clock meanwhile. Guarded by its own mutex, taken under the store lock.
  struct Vista {
    std::string texto;
    std::optional<double> monotono;
  };
  double _segundos_sin_sincronizar(const Mac& mac, const std::string& sincro, std::int64_t cuando);
  std::mutex _vistas_mutex;
  std::map<std::uint64_t, Vista> _vistas;
};

}  // namespace tarnel

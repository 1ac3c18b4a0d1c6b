#include "notify/InactivityMonitor.h"

#include "foundations/time_texts.h"
#include "notify/DifusorAvisos.h"
#include "storage/MapaStore.h"

namespace tarnel {

namespace {

constexpr std::int64_t SEGUNDOS_INACTIVIDAD = 10800;  // 3 hours
constexpr int ESPERA_ENTRE_COMPROBACIONES = 30;       // in one-second steps

}  // namespace

InactivityMonitor::InactivityMonitor(MapaStore& store, DifusorAvisos& avisos, LogFn log, std::shared_ptr<Clock> reloj)
    : _store(store),
      _avisos(avisos),
      _log(log ? std::move(log) : LogFn([](const std::string&) {})),
      _reloj(reloj ? std::move(reloj) : system_clock()) {}

InactivityMonitor::~InactivityMonitor() { stop(); }

void InactivityMonitor::start() {
  const std::lock_guard lock(_start_mutex);
  if (_running) {
    return;
  }
  // A thread whose loop has ended stays joinable until joined, and assigning over a joinable
  // std::thread terminates the process.
  if (_thread.joinable()) {
    _thread.join();
  }
  _running = true;
  _thread = start_named_thread("TarnelInactividad", [this] { _bucle(); });
}

void InactivityMonitor::stop() {
  const std::lock_guard lock(_start_mutex);
  _running = false;
  if (_thread.joinable() && _thread.get_id() != std::this_thread::get_id()) {
    _thread.join();
  }
}

void InactivityMonitor::_bucle() {
  while (_running) {
    try {
      comprobar();
    } catch (const std::exception& e) {
      _log(std::string("Watchdog sync: ") + e.what());
    }
    // The wait is cut into one-second steps so that clearing `_running` is noticed between them.
    for (int i = 0; i < ESPERA_ENTRE_COMPROBACIONES && _running; ++i) {
      _reloj->sleep_for(1.0);
    }
  }
}

std::optional<std::int64_t> InactivityMonitor::leer_ultima_sincro(const std::string& texto) {
  if (texto.empty()) {
    return std::nullopt;
  }
  if (auto t = parse_local_time(texto, "%d/%m/%Y %H:%M")) {
    return t;
  }
  return parse_local_time(texto, "%d/%m/%Y %H:%M:%S");
}

double InactivityMonitor::_segundos_sin_sincronizar(const Mac& mac, const std::string& sincro,
                                                    std::int64_t cuando) {
  const std::lock_guard lock(_vistas_mutex);
  auto& vista = _vistas[mac.to_long()];
  if (!vista.monotono || vista.texto != sincro) {
    // A time from an earlier run (or written elsewhere): placed once on the
    // monotonic clock, later clock changes no longer move it.
    vista = {sincro, monotono_de(*_reloj, cuando)};
  }
  return _reloj->monotonic() - *vista.monotono;
}

void InactivityMonitor::comprobar() {
  for (const auto& dispositivo : _store.values()) {
    if (!dispositivo) {
      continue;
    }
    std::string nombre;
    std::string sincro;
    {
      const auto lock = _store.bloquear();
      sincro = dispositivo->ultima_sincro;
      const auto cuando = leer_ultima_sincro(sincro);
      if (!cuando || dispositivo->aviso_inactividad_sync_enviado ||
          _segundos_sin_sincronizar(dispositivo->get_mac(), sincro, *cuando) <
              static_cast<double>(SEGUNDOS_INACTIVIDAD)) {
        continue;
      }
      nombre = dispositivo->configuracion.get_nombre();
    }
    // Once in the outbox it is sent whatever happens, so the warning counts as given.
    _avisos.enviar({TipoAviso::inactividad, "Dispositivo " + nombre + " >3h sin sincronizar. Ultima sync: " + sincro,
                    _reloj->wall_seconds(), dispositivo->get_mac()});
    const auto lock = _store.bloquear();
    // A logger that synchronised during the send has started a new period; a
    // device deleted meanwhile must not come back with this write.
    if (dispositivo->ultima_sincro != sincro || _store.obtener(dispositivo->get_mac()) != dispositivo) {
      continue;
    }
    dispositivo->aviso_inactividad_sync_enviado = true;
    _store.guardar_dispositivo(*dispositivo);
  }
}

void InactivityMonitor::on_sync_recibida(Dispositivo& dispositivo) {
  std::optional<std::string> aviso;
  {
    const auto lock = _store.bloquear();
    if (dispositivo.aviso_inactividad_sync_enviado) {
      aviso = "Dispositivo " + dispositivo.configuracion.get_nombre() + " vuelve a sincronizar.";
    }
  }
  if (aviso) {
    _avisos.enviar({TipoAviso::sincronizacion_reanudada, *aviso, _reloj->wall_seconds(), dispositivo.get_mac()});
  }
  const auto lock = _store.bloquear();
  dispositivo.aviso_inactividad_sync_enviado = false;
  dispositivo.set_ultima_sincro();
  {
    // The silence is counted from here on the monotonic clock.
    const std::lock_guard vistas(_vistas_mutex);
    _vistas[dispositivo.get_mac().to_long()] = {dispositivo.ultima_sincro, _reloj->monotonic()};
  }
  // Deleted while the message was on its way: writing it would bring it back.
  if (_store.obtener(dispositivo.get_mac()).get() == &dispositivo) {
    _store.guardar_dispositivo(dispositivo);
  }
}

}  // namespace tarnel

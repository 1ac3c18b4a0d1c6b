/*
 * Finds the receiver among the serial ports, keeps the connection to it and checks that it still
 * answers. One scan thread repeats _scan_step: without a connection it lists the ports, probes
 * those that records_ lets through and accepts the first that answers; with one it sends pings, or
 * calls the hooks' watch while they are synchronising. conn_ holds the current connection and can
 * change on another thread, so steps that have waited compare it again. mark_connection_dead
 * empties it under sync_lock_, and the next step searches again.
 */
#include "link/ReceiverLink.h"

#include <algorithm>
#include <exception>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "foundations/constants.h"
#include "link/link_constants.h"
#include "link/receiver_ports.h"

namespace tarnel {

namespace {

constexpr const char* LIBRARY_MISSING_TEXT =
    "La biblioteca de puertos serie (Qt Serial Port) no esta instalada: instale el paquete "
    "libqt6serialport6 o reinstale Tarnel.";

}  // namespace

ReceiverLink::ReceiverLink(SyncHooks& hooks, std::recursive_mutex& sync_lock, LogFn log,
                           std::function<void()> refresh_ui, std::function<void(bool)> receiver_state,
                           PortEnumerator enumerator, std::shared_ptr<Clock> clock, SerialPortOpener opener,
                           std::shared_ptr<PortChangeMonitor> monitor)
    : hooks_(hooks),
      sync_lock_(sync_lock),
      log_(std::move(log)),
      refresh_ui_(std::move(refresh_ui)),
      receiver_state_(std::move(receiver_state)),
      enumerator_(std::move(enumerator)),
      clock_(clock ? std::move(clock) : system_clock()),
      opener_(std::move(opener)),
      monitor_(std::move(monitor)) {}

// The scan thread comes first because its probes add connections to created_; the readers follow,
// as they may call into this object until they end.
ReceiverLink::~ReceiverLink() {
  running_ = false;
  if (monitor_) {
    monitor_->interrupt();
  }
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }
  conn_.exchange(nullptr);  // closed below with the others
  std::vector<std::weak_ptr<SerialConnection>> created;
  {
    // The list is taken out under the lock but worked through without it, so created_mutex_ is not
    // held while waiting for a reader.
    const std::lock_guard lock(created_mutex_);
    created.swap(created_);
  }
  for (const auto& weak : created) {
    if (const auto connection = weak.lock()) {
      connection->close(false);
      // A reader may be inside one of our methods (a packet, a death); it ends
      // as soon as that returns, since its connection no longer runs.
      connection->wait_for_reader_end();
    }
  }
}

std::shared_ptr<SerialConnection> ReceiverLink::new_connection(const PortInfo& port, const std::string& identity,
                                                               const std::string& transport) {
  auto connection = SerialConnection::create(*this, port.device, transport, identity, opener_);
  const std::lock_guard lock(created_mutex_);
  // The list holds weak pointers and so keeps no refused candidate alive; sweeping the expired
  // ones here stops it from growing with every probe.
  std::erase_if(created_, [](const std::weak_ptr<SerialConnection>& weak) { return weak.expired(); });
  created_.push_back(connection);
  return connection;
}

void ReceiverLink::start() {
  if (running_) {
    return;
  }
  if (thread_.joinable()) {
    thread_.join();  // the thread of an earlier start, ending after stop()
  }
  // Set after the join, or the old loop would take it as leave to go on and the join might not
  // return; set before the new thread starts, or its loop could end at once.
  running_ = true;
  thread_ = start_named_thread("TarnelSerialScan", [this] { scan_loop(); });
}

// Does not wait for the scan thread, which leaves its loop at the next look at running_; a later
// start() or the destructor joins it.
void ReceiverLink::stop() {
  running_ = false;
  if (monitor_) {
    monitor_->interrupt();
  }
  std::shared_ptr<SerialConnection> last;
  {
    const std::lock_guard lock(sync_lock_);
    hooks_._reset_sync_state();
    last = conn_.exchange(nullptr);
  }
  if (last) {
    // Closed after sync_lock_ is released, so a reader held up in mark_connection_dead can go on;
    // it then finds its connection no longer current.
    last->close(true);
  }
  if (receiver_state_) {
    receiver_state_(false);
  }
}

void ReceiverLink::log(const std::string& text) {
  if (log_) {
    log_(text);
  }
}

void ReceiverLink::process_packet(const Bytes& packet) { hooks_.process_packet(packet); }

void ReceiverLink::refresh_ui() const {
  if (refresh_ui_) {
    refresh_ui_();
  }
}

// A null `connection` stands for whichever one is current. The method runs under sync_lock_
// throughout; the mutex is recursive, so a thread that already holds it may call in.
void ReceiverLink::mark_connection_dead(const std::string& reason, const SerialConnection* connection) {
  const std::lock_guard lock(sync_lock_);
  std::shared_ptr<SerialConnection> current = conn();
  if (connection != nullptr && connection != current.get()) {
    // Not (or no longer) the current connection: it only has to go.
    if (const auto stale = connection->weak_from_this().lock()) {
      std::const_pointer_cast<SerialConnection>(stale)->close(false);
    }
    return;
  }
  log(reason + ". Se reiniciara la conexion.");
  // Only the connection looked at is taken out; one found meanwhile stays.
  std::shared_ptr<SerialConnection> dead = conn_.replace_if(current, nullptr) ? current : nullptr;
  hooks_._reset_sync_state();
  if (receiver_state_) {
    receiver_state_(false);
  }
  if (dead) {
    if (!dead->device_identity.empty()) {
      const double now = clock_->monotonic();
      // The port may have been present for hours, so its old settle time has long run out. The
      // success that made the connection cleared the failure count, so the cooldown serves as the
      // floor under a backoff that starts afresh.
      records_.restart_settle(dead->device_identity, now);
      _record_port_failure(dead->device_identity, now, USB_RECONNECT_COOLDOWN_SECONDS);
    }
    dead->close(false);
  }
}

void ReceiverLink::scan_loop() {
  while (running_) {
    // This value stands when the step throws, so an error that keeps coming back does not turn the
    // loop into a busy one.
    double pause = SCAN_INTERVAL_SECONDS;
    try {
      pause = _scan_step();
    } catch (const std::exception& e) {
      log(std::string("Error inesperado en la busqueda del receptor: ") + e.what());
    } catch (...) {
      log("Error inesperado en la busqueda del receptor: error desconocido");
    }
    pause_while_running(pause);
  }
}

void ReceiverLink::pause_while_running(double seconds) {
  if (!monitor_) {
    sleep_while_running(seconds);
    return;
  }
  // A fixed end time: a wait that returns early is followed by one for the rest, not for the full
  // pause again.
  const double end = clock_->monotonic() + seconds;
  while (running_) {
    const double left = end - clock_->monotonic();
    if (left <= 0) {
      return;
    }
    if (monitor_->wait(left)) {
      _ports_changed();
      // While connected a change only waits for the next search; pings keep their cadence.
      if (!conn()) {
        return;
      }
    }
  }
}

// Sleeps in slices and looks at running_ between them, so a stop is noticed after one slice at
// most, also during a long pause.
void ReceiverLink::sleep_while_running(double seconds) {
  while (seconds > 0 && running_) {
    const double step = std::min(seconds, SCAN_SLEEP_SLICE_SECONDS);
    clock_->sleep_for(step);
    seconds -= step;
  }
}

// Does one piece of work according to the state and returns the seconds to pause before the next.
double ReceiverLink::_scan_step() {
  const std::shared_ptr<SerialConnection> current = conn();
  if (!current) {
    _scan_once();
    // Without a monitor the ports are polled at the fixed interval. A connection just made also
    // gets the short pause, so its first check follows soon.
    if (!monitor_ || conn()) {
      return SCAN_INTERVAL_SECONDS;
    }
    const double now = clock_->monotonic();
    // No probe time means that no candidate is waiting, and only the regular relisting is due. The
    // difference can be negative, since probing takes time and the retry times count from the
    // start of the search; clamp raises it to the scan interval.
    const double until = next_probe_at_ ? *next_probe_at_ - now : PORT_RELIST_SECONDS;
    return std::clamp(until, SCAN_INTERVAL_SECONDS, PORT_RELIST_SECONDS);
  }
  if (hooks_.b_sincronizando()) {
    hooks_._vigilar_sincronizacion();
    return WATCHDOG_INTERVAL_SECONDS;
  }
  // False also comes back when the connection was replaced or declared dead meanwhile, as after a
  // failed write; only one that is still current is declared dead here.
  if (!_ping_receptor(current) && conn() == current) {
    mark_connection_dead("Receptor sin respuesta tras " + std::to_string(MAX_REINTENTOS_COMUNICACION) + " intentos",
                         current.get());
  }
  return PING_INTERVAL_SECONDS;
}

std::optional<std::vector<PortInfo>> ReceiverLink::list_ports(double now) {
  if (!monitor_) {
    return enumerator_ ? enumerator_() : std::nullopt;
  }
  // Listing every port costs far more than waiting: list only on the monitor's word.
  if (ports_changed_.exchange(false) || !listed_ || now - listed_at_ >= PORT_RELIST_SECONDS) {
    // The exchange in the condition clears the flag before the listing starts, so a change flagged
    // while it runs is kept for the next call.
    listed_ = enumerator_ ? enumerator_() : std::nullopt;
    listed_at_ = now;
  }
  return listed_;
}

// One search: list, update the records, sort, then probe in turn until a port answers. The probe
// time is cleared first and set again only when the loop runs to its end.
void ReceiverLink::_scan_once() {
  next_probe_at_.reset();
  const std::optional<std::vector<PortInfo>> listed = list_ports(clock_->monotonic());
  if (!listed) {
    listed_.reset();
    log(LIBRARY_MISSING_TEXT);
    sleep_while_running(ENUMERATION_UNAVAILABLE_PAUSE_SECONDS);
    return;
  }
  // Read again because the listing may have taken a while. This one value serves the whole search,
  // so retry times count from here and not from the end of a probe.
  const double now = clock_->monotonic();
  std::set<std::string> present;
  for (const PortInfo& port : *listed) {
    present.insert(_usb_port_identity(port));
  }
  records_.refresh_presence(present, now);

  std::vector<PortInfo> candidates = _receiver_port_candidates(*listed);
  const std::string preferred = records_.preferred_identity();
  // Tuples compare element by element and 0 sorts before 1: the preferred identity leads, then
  // CP210x ports, then the device name. A preferred COM7 comes before a CP210x port COM5, and that
  // before another port COM1.
  const auto order = [&preferred](const PortInfo& port) {
    return std::make_tuple(_usb_port_identity(port) == preferred ? 0 : 1, _is_cp210x_usb_port(port) ? 0 : 1,
                           std::cref(port.device));
  };
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&order](const PortInfo& a, const PortInfo& b) { return order(a) < order(b); });

  std::vector<std::string> identities;
  for (const PortInfo& port : candidates) {
    const std::string identity = _usb_port_identity(port);
    identities.push_back(identity);
    // The identity is noted before this test, because the ports skipped here are among those whose
    // ready time decides the next probe.
    if (!records_.ready(identity, now, USB_PORT_SETTLE_SECONDS)) {
      continue;
    }
    const Probe result = probe(port, identity);
    if (result.connection) {
      _accept(result.connection);
      return;
    }
    // A probe broken off by a stop or by another connection says nothing about the port, so no
    // failure is counted.
    if (result.interrupted) {
      return;
    }
    // A port that opened but gave no receiver counts as a silent failure, which leads to the
    // longer waits if it has never answered.
    _record_port_failure(identity, now, 0.0, result.opened);
    _log_port_failure(identity, port.device, now, result.detail);
  }
  next_probe_at_ = records_.next_ready_time(identities, now, USB_PORT_SETTLE_SECONDS);
}

// An identity that has worked before is tried with its known transport alone; an unknown one gets
// RFSTAR first, then BTD. `opened` stays true once either attempt has opened the port.
ReceiverLink::Probe ReceiverLink::probe(const PortInfo& port, const std::string& identity) {
  Probe result;
  std::vector<std::string> transports;
  if (const auto known = records_.known_transport(identity)) {
    transports.push_back(*known);
  } else {
    transports = {std::string(RECEPTOR_RFSTAR), std::string(RECEPTOR_BTD)};
  }
  for (const std::string& transport : transports) {
    if (conn() || !running_) {
      result.interrupted = true;
      return result;
    }
    if (try_transport(port, identity, transport, result)) {
      return result;
    }
  }
  return result;
}

// On success the open candidate is handed over in result.connection; each way out with false
// closes it first, so the next attempt can open the same port.
bool ReceiverLink::try_transport(const PortInfo& port, const std::string& identity, const std::string& transport,
                                 Probe& result) {
  const auto candidate = new_connection(port, identity, transport);
  if (!candidate->open(true)) {
    const std::string error = candidate->last_open_error();
    result.detail = error.empty() ? "no se pudo abrir" : error;
    candidate->close(false);
    return false;
  }
  result.opened = true;
  // Opening proves only that the port exists; the answer to this name query is what marks it as a
  // receiver, for both transports.
  if (!candidate->send_at_name()) {
    result.detail = "fallo al consultar el receptor";
    candidate->close(false);
    return false;
  }
  if (!_wait_for_name(*candidate, TIMEOUT_RESPUESTA_NAME, *clock_)) {
    result.detail = "el receptor aun no responde";
    candidate->close(false);
    return false;
  }
  if (transport == RECEPTOR_RFSTAR && candidate->send_rfstar_version_query()) {
    // A version that does not come is no reason to refuse the receiver.
    _wait_for_rfstar_version(*candidate, TIMEOUT_RESPUESTA_NAME, *clock_);
  }
  if (!candidate->running() || !candidate->has_port()) {
    // A read error during identification closed it.
    candidate->close(false);
    return false;
  }
  result.connection = candidate;
  return true;
}

void ReceiverLink::_accept(const std::shared_ptr<SerialConnection>& connection) {
  {
    // A connection made elsewhere (a test's own port) is closed with the others too.
    const std::lock_guard lock(created_mutex_);
    if (std::none_of(created_.begin(), created_.end(),
                     [&connection](const std::weak_ptr<SerialConnection>& weak) { return weak.lock() == connection; })) {
      created_.push_back(connection);
    }
  }
  // Stored before activate(), because a packet handled there may end in mark_connection_dead,
  // which would treat a connection not yet in conn_ as a stale one.
  conn_.store(connection);
  // Also before activate(): a death during activation records a failure, which a success noted
  // afterwards would erase.
  _record_port_success(connection->device_identity, connection->port_name, connection->transport);
  // Packets that came during identification are handled now, in order.
  connection->activate();
  if (conn() != connection) {
    return;  // handling those packets killed it; the failure is logged already
  }
  if (connection->transport == RECEPTOR_RFSTAR) {
    const std::string version = connection->rfstar_version();
    log("Receptor RFSTAR encontrado en " + connection->port_name +
        " | firmware=" + (version.empty() ? std::string("desconocida") : version) +
        " | rol=" + connection->rfstar_role());
  } else {
    log("Receptor BTD encontrado en " + connection->port_name + ", nombre: " + connection->nombre_receptor());
  }
  if (receiver_state_) {
    receiver_state_(true);
  }
}

// A ping is the name query again. With a silent receiver the call lasts the number of attempts
// times the answer timeout, and the caller declares the death.
bool ReceiverLink::_ping_receptor(const std::shared_ptr<SerialConnection>& connection) {
  for (int intento = 1; intento <= MAX_REINTENTOS_COMUNICACION; ++intento) {
    // Looked at before each attempt, since the wait of the previous one may have outlasted the
    // connection or the scan.
    if (!connection || conn() != connection || !running_) {
      return false;
    }
    if (intento > 1) {
      log("Sin respuesta ping del Receptor. Reintentando (" + std::to_string(intento) + "/" +
          std::to_string(MAX_REINTENTOS_COMUNICACION) + ")...");
    }
    if (!connection->send_at_name()) {
      return false;  // the failed write has declared the connection dead
    }
    if (_wait_for_name(*connection, TIMEOUT_RESPUESTA_NAME, *clock_)) {
      return true;
    }
  }
  return false;
}

void ReceiverLink::_record_port_failure(const std::string& identity, double now, double minimum_delay, bool silent) {
  records_.record_failure(identity, now, minimum_delay, silent);
}

void ReceiverLink::_log_port_failure(const std::string& identity, const std::string& port_name, double now,
                                     const std::string& detail) {
  // Turns are kept per identity, so one failing port does not silence another; the failure itself
  // has been counted already, whether or not its line is written.
  if (!records_.take_failure_log_turn(identity, now)) {
    return;
  }
  const std::string suffix = detail.empty() ? std::string() : ": " + detail;
  log("Receptor USB detectado en " + port_name + ", pero el puerto no esta listo" + suffix +
      ". Se reintentara automaticamente.");
}

void ReceiverLink::_record_port_success(const std::string& identity, const std::string& port_name,
                                        const std::string& transport) {
  // There is a previous name only when the port changed: a receiver first found on COM3 logs
  // nothing here, and found later on COM5 it logs "COM3 -> COM5".
  if (const auto previous = records_.record_success(identity, port_name, transport)) {
    log("Receptor USB detectado de nuevo: " + *previous + " -> " + port_name);
  }
}

}  // namespace tarnel

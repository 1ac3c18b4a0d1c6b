#pragma once
// The link half of the SerialManager: finds the USB radio receiver among the
// serial ports, keeps one current connection, pings it while idle, runs the
// sync watchdog while a download runs, and starts over when it dies.
//
// Lock order, never inverted: a connection's _packet_lock -> the sync lock
// (SerialManager::_sync_lock, passed in) -> the store's lock.
//
// Owners call stop() before their hooks go away and declare the ReceiverLink
// after everything its hooks use, so that it is destroyed first. The destructor
// joins the scan thread, closes what is left without calling the hooks, and
// waits until no reader thread of its connections can call back into it.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundations/Clock.h"
#include "foundations/thread_names.h"
#include "link/ConnectionOwner.h"
#include "link/PortChangeMonitor.h"
#include "link/PortInfo.h"
#include "link/PortRecords.h"
#include "link/SerialConnection.h"
#include "link/SharedSlot.h"
#include "link/SyncHooks.h"

namespace tarnel {

class ReceiverLink final : public ConnectionOwner {
 public:
  ReceiverLink(SyncHooks& hooks, std::recursive_mutex& sync_lock, LogFn log, std::function<void()> refresh_ui,
               std::function<void(bool)> receiver_state, PortEnumerator enumerator, std::shared_ptr<Clock> clock,
               SerialPortOpener opener = {}, std::shared_ptr<PortChangeMonitor> monitor = nullptr);
  ~ReceiverLink() override;
  ReceiverLink(const ReceiverLink&) = delete;
  ReceiverLink& operator=(const ReceiverLink&) = delete;

  // Starts the scan thread "TarnelSerialScan"; nothing when already running.
  void start();
  // Clears the session, closes the current connection and reports the receiver
  // gone. The scan thread ends at its next check; stop does not wait for it.
  void stop();
  bool running() const { return running_.load(); }
  // The current connection, or null. A caller may go on using the one it read
  // after it was replaced: its writes then fail and only close it.
  std::shared_ptr<SerialConnection> conn() const { return conn_.load(); }

  // ConnectionOwner.
  void log(const std::string& text) override;
  void process_packet(const Bytes& packet) override;
  void mark_connection_dead(const std::string& reason, const SerialConnection* connection) override;

  // Asks the window to refresh; the link itself never needs it.
  void refresh_ui() const;

  // The scan pieces, callable one at a time (tests, or a caller without the thread).
  // One step of the scan loop; returns the pause before the next one. With a
  // port monitor, a search pauses until the next port may be probed (at most
  // PORT_RELIST_SECONDS), since the monitor ends the pause when ports change.
  double _scan_step();
  // One discovery pass over the enumerated ports. With a port monitor the
  // ports are listed again only after it reported a change (or after
  // PORT_RELIST_SECONDS); otherwise at every pass.
  void _scan_once();
  // The monitor's word that ports came or went: the next pass lists them again.
  void _ports_changed() { ports_changed_ = true; }
  // Up to MAX_REINTENTOS_COMUNICACION identity queries; true on an answer.
  bool _ping_receptor(const std::shared_ptr<SerialConnection>& conn);
  void _record_port_failure(const std::string& identity, double now, double minimum_delay, bool silent = false);
  void _log_port_failure(const std::string& identity, const std::string& port_name, double now,
                         const std::string& detail);
  void _record_port_success(const std::string& identity, const std::string& port_name,
                            const std::string& transport);
  // Makes an opened connection current, as a successful probe does: records the
  // success, hands it the queued packets, logs the receiver and reports it.
  // Tests and benchmarks use it for a connection on a port of their own.
  void _accept(const std::shared_ptr<SerialConnection>& connection);
  // Marks the link running without starting the thread, so that the pieces above
  // can be driven by hand. start() and stop() do the same with the thread.
  void _set_running(bool running) { running_ = running; }

  const PortRecords& port_records() const { return records_; }

 private:
  struct Probe {
    std::shared_ptr<SerialConnection> connection;  // set on success
    std::string detail;                            // failure detail otherwise
    bool interrupted = false;                      // running cleared or another connection current
    bool opened = false;                           // some transport opened the port
  };

  void scan_loop();
  Probe probe(const PortInfo& port, const std::string& identity);
  bool try_transport(const PortInfo& port, const std::string& identity, const std::string& transport,
                     Probe& result);
  void sleep_while_running(double seconds);
  // The loop's pause: with a monitor, cut short when ports change while searching.
  void pause_while_running(double seconds);
  std::optional<std::vector<PortInfo>> list_ports(double now);
  std::shared_ptr<SerialConnection> new_connection(const PortInfo& port, const std::string& identity,
                                                   const std::string& transport);

  SyncHooks& hooks_;
  std::recursive_mutex& sync_lock_;
  LogFn log_;
  std::function<void()> refresh_ui_;
  std::function<void(bool)> receiver_state_;
  PortEnumerator enumerator_;
  std::shared_ptr<Clock> clock_;
  SerialPortOpener opener_;
  std::shared_ptr<PortChangeMonitor> monitor_;

  // Scan thread only.
  std::optional<std::vector<PortInfo>> listed_;
  double listed_at_ = 0;
  std::atomic<bool> ports_changed_{true};
  std::optional<double> next_probe_at_;

  PortRecords records_;
  SharedSlot<SerialConnection> conn_;
  std::atomic<bool> running_{false};
  std::thread thread_;
  // Every connection made here, so that none of their readers outlives this object.
  std::mutex created_mutex_;
  std::vector<std::weak_ptr<SerialConnection>> created_;
};

}  // namespace tarnel

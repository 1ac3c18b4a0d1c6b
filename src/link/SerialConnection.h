#pragma once
// One open port to the USB radio receiver, driven with the "btd" or "rfstar"
// transport: a reader thread frames the incoming stream and hands each logger
// packet to the owner; outgoing packets are wrapped in the receiver's syntax.
// A connection is opened once; after close it is discarded.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "foundations/Clock.h"
#include "foundations/byte_helpers.h"
#include "foundations/constants.h"
#include "link/ConnectionOwner.h"
#include "link/Framer.h"
#include "link/SerialPort.h"
#include "link/SharedSlot.h"

namespace tarnel {

// Opens a port; the default is the platform's (open_serial_port).
using SerialPortOpener = std::function<std::unique_ptr<SerialPort>(const std::string& path, int baudrate)>;

class SerialConnection : public std::enable_shared_from_this<SerialConnection> {
  struct Private {
    explicit Private() = default;
  };

 public:
  // Connections live in std::shared_ptr: the reader thread holds a weak one.
  static std::shared_ptr<SerialConnection> create(ConnectionOwner& owner, std::string port_name,
                                                  std::string transport = std::string(RECEPTOR_BTD),
                                                  std::string device_identity = {},
                                                  SerialPortOpener opener = {});
  SerialConnection(Private, ConnectionOwner& owner, std::string port_name, std::string transport,
                   std::string device_identity, SerialPortOpener opener);
  ~SerialConnection();
  SerialConnection(const SerialConnection&) = delete;
  SerialConnection& operator=(const SerialConnection&) = delete;

  const std::string port_name;
  const std::string transport;
  // "PORT={PORT_NAME}" when none was given.
  const std::string device_identity;

  // 115200 for "rfstar", else 38400.
  int baudrate() const;

  // Opens the port and starts the reader thread "TarnelSerial-{port_name}".
  bool open(bool quiet = false);
  // Stops the reader, discards the driver's buffers and closes the port. From a
  // thread other than the reader, waits up to 0.35 s for the reader to end.
  void close(bool log = true);
  // Waits, without a bound, until the reader thread has made its last call to the
  // owner and ended; returns at once on the reader thread itself or when no reader
  // was started. For an owner about to be destroyed, after close.
  void wait_for_reader_end();
  // Hands the packets queued since open to the owner, in order, then delivers directly.
  void activate();
  // Raw bytes in one write; any failure is reported to the owner's mark_connection_dead.
  bool write(ByteView data);
  // Clears the answer flag and sends the transport's identity query.
  bool send_at_name();
  // Clears the version and sends "AT+VERSION?\r\n".
  bool send_rfstar_version_query();
  // comando + datos + XOR checksum, in the transport's frame.
  bool send_frame(int comando, ByteView datos);

  // Set from a successful open until close.
  bool running() const { return running_.load(); }
  // A port is attached (false before open and from the start of close).
  bool has_port() const { return port_.load() != nullptr; }
  bool active() const;
  // The receiver answered the identity query since it was last sent.
  bool flag_name() const { return flag_name_.load(); }
  // BTD name answer, or "RFSTAR" once an RFSTAR receiver confirmed its role.
  std::string nombre_receptor() const;
  std::string rfstar_role() const;
  std::string rfstar_version() const;
  std::string last_open_error() const;

 private:
  static void reader_loop(const std::weak_ptr<SerialConnection>& weak, const std::shared_ptr<SerialPort>& port);
  std::unique_ptr<Framer> make_framer();
  void deliver(const Bytes& packet);
  void on_name(const std::string& name);
  void on_role(const std::string& role);
  void on_version(const std::string& version);
  void reader_finished();

  ConnectionOwner& owner_;
  SerialPortOpener opener_;
  SharedSlot<SerialPort> port_;
  std::atomic<bool> running_{false};
  std::atomic<bool> opened_once_{false};
  std::atomic<bool> flag_name_{false};

  // Framer state belongs to the reader thread alone.
  std::unique_ptr<Framer> framer_;

  mutable std::mutex texts_mutex_;
  std::string nombre_receptor_;
  std::string rfstar_role_;
  std::string rfstar_version_;
  std::string last_open_error_;

  // Serialises queueing against delivery; held while the owner handles a packet.
  mutable std::recursive_mutex _packet_lock;
  bool _active = false;
  std::deque<Bytes> _pending_packets;

  std::mutex reader_mutex_;
  std::condition_variable reader_done_signal_;
  bool reader_started_ = false;
  bool reader_done_ = false;
  std::thread::id reader_id_;
};

// Polls every 5 ms until the identity answer arrived or `seconds` passed on `clock`.
bool _wait_for_name(const SerialConnection& conn, double seconds, Clock& clock);
// The same for a non-empty RFSTAR version.
bool _wait_for_rfstar_version(const SerialConnection& conn, double seconds, Clock& clock);

}  // namespace tarnel

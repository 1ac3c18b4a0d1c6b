/*
 * Runs one serial port from opening to closing. A detached reader thread passes each chunk to the
 * transport's framer, whose events come back into the connection on that same thread. Packets wait
 * in a queue until activate hands them to the owner, while query answers land in mutex-guarded
 * texts and an atomic flag that the wait functions poll. Failed writes, and read or packet errors
 * while the connection is running, reach the owner through mark_connection_dead. Closing clears
 * the running flag first, which is how the reader tells a wanted end from a failure.
 */
#include "link/SerialConnection.h"

#include <chrono>
#include <utility>

#include "foundations/text.h"
#include "foundations/thread_names.h"
#include "link/BtdFramer.h"
#include "link/RfstarFramer.h"
#include "link/link_constants.h"
#include "link/text_decoding.h"

namespace tarnel {

namespace {

bool is_rfstar(const std::string& transport) { return transport == RECEPTOR_RFSTAR; }

// Without a given identity, port "com3" becomes "PORT=COM3", so the spelling of the port's case
// does not matter.
std::string default_identity(const std::string& port_name, std::string identity) {
  if (!identity.empty()) {
    return identity;
  }
  return "PORT=" + ascii_upper(port_name);
}

// Tests the condition before looking at the clock, so zero seconds still gives one check. The last
// check after the deadline catches an answer that came during the final sleep.
template <typename Ready>
bool wait_until(Ready ready, double seconds, Clock& clock) {
  const double deadline = clock.monotonic() + seconds;
  while (!ready()) {
    if (clock.monotonic() >= deadline) {
      return ready();
    }
    clock.sleep_for(ANSWER_POLL_SECONDS);
  }
  return true;
}

// An exception_ptr shows its content only when rethrown. Needs a non-null pointer; anything not
// derived from std::exception gets the fixed text.
std::string exception_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "error desconocido";
  }
}

}  // namespace

std::shared_ptr<SerialConnection> SerialConnection::create(ConnectionOwner& owner, std::string port_name,
                                                           std::string transport, std::string device_identity,
                                                           SerialPortOpener opener) {
  // make_shared needs a public constructor, so the Private argument is what keeps outside code
  // from building a connection without a shared_ptr, which weak_from_this in open depends on.
  return std::make_shared<SerialConnection>(Private{}, owner, std::move(port_name), std::move(transport),
                                            std::move(device_identity), std::move(opener));
}

SerialConnection::SerialConnection(Private, ConnectionOwner& owner, std::string port_name_, std::string transport_,
                                   std::string device_identity_, SerialPortOpener opener)
    : port_name(std::move(port_name_)),
      transport(transport_.empty() ? std::string(RECEPTOR_BTD) : std::move(transport_)),
      device_identity(default_identity(port_name, std::move(device_identity_))),
      owner_(owner),
      opener_(opener ? std::move(opener) : SerialPortOpener(open_serial_port)) {
  framer_ = make_framer();
}

// The last reference can be the one the reader holds for a round, so this may run on the reader
// thread and must not wait for it.
SerialConnection::~SerialConnection() {
  // Normally closed by the owner already; a reader still running only holds a
  // weak reference and ends at its next check.
  running_ = false;
  if (auto port = port_.exchange(nullptr)) {
    try {
      port->close();
    } catch (const std::exception&) {
      // Nobody is left to tell.
    }
  }
}

int SerialConnection::baudrate() const { return is_rfstar(transport) ? BAUDIOS_RFSTAR : BAUDIOS; }

std::unique_ptr<Framer> SerialConnection::make_framer() {
  FramerEvents events;
  // Capturing a bare this is enough: the connection owns the framer, and the reader holds a strong
  // reference while it feeds it.
  events.packet = [this](const Bytes& packet) { deliver(packet); };
  events.name = [this](const std::string& name) { on_name(name); };
  events.role = [this](const std::string& role) { on_role(role); };
  events.version = [this](const std::string& version) { on_version(version); };
  events.log = [this](const std::string& text) { owner_.log(text); };
  if (is_rfstar(transport)) {
    return std::make_unique<RfstarFramer>(std::move(events));
  }
  return std::make_unique<BtdFramer>(std::move(events));
}

bool SerialConnection::open(bool quiet) {
  {
    const std::lock_guard lock(texts_mutex_);
    last_open_error_.clear();
  }
  try {
    // The exchange tests and marks in one step, so of two simultaneous calls only one gets past.
    if (opened_once_.exchange(true)) {
      throw SerialError("la conexion ya se abrio una vez y no se reutiliza");
    }
    std::shared_ptr<SerialPort> port = opener_(port_name, baudrate());
    if (!port) {
      throw SerialError("no se obtuvo ningun puerto");
    }
    // Port and running flag are set before the thread starts, because reader_loop ends at once if
    // either does not match.
    port_.store(port);
    running_ = true;
    {
      const std::lock_guard lock(reader_mutex_);
      // Set ahead of the thread, so that a close right after it starts already knows there is a
      // reader to wait for.
      reader_started_ = true;
    }
    // The weak reference lets the connection be destroyed while the thread exists. The thread's
    // own share of the port keeps that object alive during a read even after close has detached
    // it.
    start_named_thread("TarnelSerial-" + port_name, [weak = weak_from_this(), port] { reader_loop(weak, port); })
        .detach();  // like a daemon thread: it never keeps the program alive
  } catch (const std::exception& e) {
    {
      const std::lock_guard lock(texts_mutex_);
      last_open_error_ = e.what();
    }
    running_ = false;
    {
      const std::lock_guard lock(reader_mutex_);
      // If the thread could not be started, nobody will ever set reader_done_, and
      // wait_for_reader_end would block for good.
      reader_started_ = false;
    }
    if (auto half_open = port_.exchange(nullptr)) {
      try {
        half_open->close();
      } catch (const std::exception&) {
        // The open already failed; this error adds nothing.
      }
    }
    if (!quiet) {
      owner_.log("No se pudo abrir " + port_name + ": " + e.what());
    }
    return false;
  }
  if (!quiet) {
    owner_.log("Puerto abierto correctamente: " + port_name + " a " + std::to_string(baudrate()) + " baudios");
  }
  return true;
}

void SerialConnection::close(bool log) {
  // Cleared before the port is closed, so that a read failing because of the close is not reported
  // as a dead connection.
  running_ = false;
  // The exchange gives the port to one caller only; a repeated close skips this block and goes on
  // to the wait.
  if (auto port = port_.exchange(nullptr)) {
    try {
      port->discard_buffers();
    } catch (const std::exception&) {
      // Closing matters, the buffers do not.
    }
    try {
      port->close();
    } catch (const std::exception& e) {
      if (log) {
        owner_.log("No se pudo cerrar " + port_name + ": " + e.what());
      }
    }
  }
  {
    std::unique_lock lock(reader_mutex_);
    // The reader itself can get here through a call to the owner, and would then be waiting for
    // its own end.
    if (reader_started_ && reader_id_ != std::this_thread::get_id()) {
      reader_done_signal_.wait_for(lock, std::chrono::duration<double>(READER_STOP_WAIT_SECONDS),
                                   [this] { return reader_done_; });
    }
  }
  if (log) {
    owner_.log("Puerto " + port_name + " cerrado");
  }
}

void SerialConnection::wait_for_reader_end() {
  std::unique_lock lock(reader_mutex_);
  if (reader_started_ && reader_id_ != std::this_thread::get_id()) {
    reader_done_signal_.wait(lock, [this] { return reader_done_; });
  }
}

void SerialConnection::reader_finished() {
  {
    const std::lock_guard lock(reader_mutex_);
    // Changed under the mutex, so a waiter between testing the condition and going to sleep cannot
    // miss the signal.
    reader_done_ = true;
  }
  reader_done_signal_.notify_all();
}

void SerialConnection::reader_loop(const std::weak_ptr<SerialConnection>& weak,
                                   const std::shared_ptr<SerialPort>& port) {
  if (const auto self = weak.lock()) {
    const std::lock_guard lock(self->reader_mutex_);
    self->reader_id_ = std::this_thread::get_id();
  }
  while (true) {
    // A new strong reference is taken each round and dropped at its end, so the thread does not
    // keep an abandoned connection alive beyond the round in progress.
    const std::shared_ptr<SerialConnection> self = weak.lock();
    if (!self) {
      // With the object gone there is no one left to signal.
      return;
    }
    if (!self->running_ || self->port_.load() != port) {
      self->reader_finished();
      return;
    }
    // Covers the framer as well as the read: an exception thrown by the owner's process_packet
    // also ends the connection.
    std::exception_ptr error;
    try {
      const Bytes chunk = port->read(READ_CHUNK_BYTES);
      // Bytes that raced with close belong to nobody.
      if (!chunk.empty() && self->running_) {
        self->framer_->feed(chunk);
      }
    } catch (...) {
      error = std::current_exception();
    }
    if (error) {
      if (self->running_) {
        self->owner_.mark_connection_dead("Error leyendo " + self->port_name + ": " + exception_text(error),
                                          self.get());
      }
      self->reader_finished();
      return;
    }
  }
}

void SerialConnection::deliver(const Bytes& packet) {
  // Held through the owner's call so that packets stay in order. If A and B are queued and C
  // arrives during activate, C waits here until both are handled and _active is set, then goes
  // straight to the owner.
  const std::lock_guard lock(_packet_lock);
  if (_active) {
    owner_.process_packet(packet);
  } else {
    _pending_packets.push_back(packet);
  }
}

void SerialConnection::activate() {
  std::exception_ptr error;
  {
    const std::lock_guard lock(_packet_lock);
    if (!running_) {
      _pending_packets.clear();  // a connection closed before activation takes its packets with it
      return;
    }
    try {
      while (!_pending_packets.empty()) {
        // Taken off the queue before the call, so a packet whose handling throws is not tried
        // again; those behind it are dropped in the catch.
        const Bytes packet = std::move(_pending_packets.front());
        _pending_packets.pop_front();
        owner_.process_packet(packet);
      }
    } catch (...) {
      error = std::current_exception();
      _pending_packets.clear();
    }
    // Active even after a failure, so that later packets are never queued for good.
    _active = true;
  }
  // Reported once the block above has released the lock. An owner that closes the connection in
  // response would otherwise wait for a reader that may be blocked in deliver.
  if (error) {
    // Same fate as a failure while the reader handles a packet.
    owner_.mark_connection_dead("Error leyendo " + port_name + ": " + exception_text(error), this);
  }
}

bool SerialConnection::active() const {
  const std::lock_guard lock(_packet_lock);
  return _active;
}

void SerialConnection::on_name(const std::string& name) {
  {
    const std::lock_guard lock(texts_mutex_);
    nombre_receptor_ = name;
  }
  // Raised after the text is stored, so whoever sees the flag also finds the name.
  flag_name_ = true;
}

void SerialConnection::on_role(const std::string& role) {
  const bool receptor = role == "RECEPTOR";
  {
    const std::lock_guard lock(texts_mutex_);
    rfstar_role_ = role;
    if (receptor) {
      nombre_receptor_ = "RFSTAR";
    }
  }
  // Any role other than "RECEPTOR" is stored but leaves the flag false, so _wait_for_name runs on
  // to its deadline.
  flag_name_ = receptor;
}

void SerialConnection::on_version(const std::string& version) {
  const std::lock_guard lock(texts_mutex_);
  rfstar_version_ = version;
}

std::string SerialConnection::nombre_receptor() const {
  const std::lock_guard lock(texts_mutex_);
  return nombre_receptor_;
}

std::string SerialConnection::rfstar_role() const {
  const std::lock_guard lock(texts_mutex_);
  return rfstar_role_;
}

std::string SerialConnection::rfstar_version() const {
  const std::lock_guard lock(texts_mutex_);
  return rfstar_version_;
}

std::string SerialConnection::last_open_error() const {
  const std::lock_guard lock(texts_mutex_);
  return last_open_error_;
}

bool SerialConnection::write(ByteView data) {
  // The local share keeps the port object alive if another thread closes the connection during the
  // write.
  const std::shared_ptr<SerialPort> port = port_.load();
  if (!port || !port->is_open()) {
    owner_.mark_connection_dead("Puerto no abierto", this);
    return false;
  }
  std::size_t written = 0;
  try {
    written = port->write(data);
  } catch (const std::exception& e) {
    owner_.mark_connection_dead("Error escribiendo en " + port_name + ": " + e.what(), this);
    return false;
  }
  // A short write counts as fatal because the rest of the frame is not sent later: 7 of 10 bytes
  // logs "(7/10)" and gives up the connection.
  if (written < data.size()) {
    owner_.mark_connection_dead("Escritura incompleta en " + port_name + " (" + std::to_string(written) + "/" +
                                    std::to_string(data.size()) + ")",
                                this);
    return false;
  }
  return true;
}

bool SerialConnection::send_at_name() {
  // Cleared before the query goes out; doing it afterwards could wipe a quick answer, and not
  // doing it would let an old one count.
  flag_name_ = false;
  if (is_rfstar(transport)) {
    {
      const std::lock_guard lock(texts_mutex_);
      rfstar_role_.clear();
    }
    return write(as_bytes("AT+ROLE?\r\n"));
  }
  return write(as_bytes("AT+NAME\r\n"));
}

bool SerialConnection::send_rfstar_version_query() {
  {
    const std::lock_guard lock(texts_mutex_);
    rfstar_version_.clear();
  }
  return write(as_bytes("AT+VERSION?\r\n"));
}

// Two data bytes make a 4-byte packet with command and checksum. RFSTAR sends it behind
// "AT+SEND=4\r"; BTD uses a three-digit length, a comma and a closing "\r\n". An oversized packet
// is logged and refused without marking the connection dead.
bool SerialConnection::send_frame(int comando, ByteView datos) {
  Bytes packet;
  packet.reserve(datos.size() + 2);
  packet.push_back(static_cast<std::uint8_t>(comando & 0xFF));
  packet.insert(packet.end(), datos.begin(), datos.end());
  // The checksum is computed before it is appended, so it covers the command and the data but not
  // itself.
  packet.push_back(xor_checksum(packet));
  const std::string length = std::to_string(packet.size());
  Bytes frame;
  if (is_rfstar(transport)) {
    // The limit includes command and checksum, so datos may hold at most MAX_PAYLOAD_RFSTAR - 2
    // bytes.
    if (packet.empty() || packet.size() > static_cast<std::size_t>(MAX_PAYLOAD_RFSTAR)) {
      owner_.log("Paquete RFSTAR fuera de rango: " + length + " bytes");
      return false;
    }
    const std::string header = "AT+SEND=" + length + "\r";
    frame.assign(header.begin(), header.end());
    frame.insert(frame.end(), packet.begin(), packet.end());
    return write(frame);
  }
  if (packet.size() > MAX_PAYLOAD_BTD) {
    // Three length digits cannot say more; a wrapped length would corrupt the stream.
    owner_.log("Paquete BTD fuera de rango: " + length + " bytes");
    return false;
  }
  const ByteView prefix = as_bytes("AT+NDSEND=");
  frame.assign(prefix.begin(), prefix.end());
  const auto digits = decimal_digits_3(static_cast<std::int64_t>(packet.size()));
  frame.insert(frame.end(), digits.begin(), digits.end());
  frame.push_back(',');
  frame.insert(frame.end(), packet.begin(), packet.end());
  frame.push_back('\r');
  frame.push_back('\n');
  return write(frame);
}

// Call send_at_name first, since it clears the flag; otherwise an earlier answer ends the wait at
// once.
bool _wait_for_name(const SerialConnection& conn, double seconds, Clock& clock) {
  return wait_until([&conn] { return conn.flag_name(); }, seconds, clock);
}

// Polls the text itself, which send_rfstar_version_query empties beforehand. An answer with a
// blank version does not end the wait.
bool _wait_for_rfstar_version(const SerialConnection& conn, double seconds, Clock& clock) {
  return wait_until([&conn] { return !conn.rfstar_version().empty(); }, seconds, clock);
}

}  // namespace tarnel

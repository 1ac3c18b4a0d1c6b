/*
 * Joins a serial port object and a simulated receiver through one shared line in memory. What the
 * program writes is parsed on its own thread: a name query queues an answer, and a packet goes to
 * the handler or is kept. Queued bytes wait until a read on the port takes them. Two mutexes split
 * the work, one for the writing side and one for the reading side; where both are needed, the
 * writing one is taken first.
 */
#include "MemoryReceiver.h"

#include <atomic>
#include <chrono>
#include <utility>

#include "SimulatedReceiver.h"

namespace tarnel::sim {

namespace {

constexpr auto READ_WAIT = std::chrono::milliseconds(50);  // the read time-out of a real port
constexpr std::uint8_t BTD_LEADING_BYTE = 0xC5;

}  // namespace

// Owned jointly by the receiver, its openers and the ports, so a port can still be used after the
// receiver object is gone.
struct MemoryReceiver::Line {
  explicit Line(std::string n)
      : name(std::move(n)),
        parser(CommandEvents{[this](Query q) { on_query(q); }, [this](const Bytes& p, Framing) { on_packet(p); }, {}}) {
  }

  void on_query(Query query) {
    // Queries other than the name get no answer.
    if (query == Query::name) {
      push(as_bytes("\r\n+NAME=" + name + "\r\n"));
    }
  }
  void on_packet(const Bytes& packet) {
    // Called with write_mutex held, on the writing thread.
    if (handler) {
      // The handler may call send_packet(), which needs only read_mutex. Calling
      // set_packet_handler() or take_packets(), or writing to the port, would lock write_mutex a
      // second time on this thread.
      handler(packet);
    } else {
      kept.push_back(packet);
    }
  }
  void push(ByteView bytes) {
    {
      const std::lock_guard lock(read_mutex);
      incoming.insert(incoming.end(), bytes.begin(), bytes.end());
    }
    readable.notify_all();
  }

  const std::string name;
  std::mutex write_mutex;  // parser, handler, kept packets
  ReceiverCommandParser parser;
  PacketHandler handler;
  std::vector<Bytes> kept;

  std::mutex read_mutex;  // incoming bytes and the state of the line
  std::condition_variable readable;
  std::deque<std::uint8_t> incoming;
  bool unplugged = false;
};

class MemoryPort final : public SerialPort {
 public:
  explicit MemoryPort(std::shared_ptr<MemoryReceiver::Line> line) : line_(std::move(line)) {}

  void open(const std::string& /*path*/, int /*baudrate*/) override {
    const std::lock_guard lock(line_->read_mutex);
    closed_ = false;
    open_ = true;
  }
  bool is_open() const override { return open_; }

  // Waits up to READ_WAIT for bytes, an unplugging or a close; a time-out returns empty.
  // Unplugging is looked at first, so bytes still queued are then not delivered.
  Bytes read(std::size_t max_bytes) override {
    std::unique_lock lock(line_->read_mutex);
    line_->readable.wait_for(lock, READ_WAIT,
                             [this] { return !line_->incoming.empty() || line_->unplugged || closed_; });
    if (line_->unplugged) {
      throw SerialError("el receptor en memoria se ha desconectado");
    }
    Bytes out;
    // Takes what is there up to the limit and leaves the rest: of the 16 bytes of
    // "\r\n+NAME=TARNEL\r\n", a read of 10 leaves 6 for the next.
    while (!line_->incoming.empty() && out.size() < max_bytes) {
      out.push_back(line_->incoming.front());
      line_->incoming.pop_front();
    }
    return out;
  }

  std::size_t write(ByteView data) override {
    {
      // read_mutex is released before write_mutex is taken. Parsing a query locks read_mutex again
      // through push(), so holding it here would deadlock.
      const std::lock_guard lock(line_->read_mutex);
      if (line_->unplugged) {
        throw SerialError("el receptor en memoria se ha desconectado");
      }
    }
    const std::lock_guard lock(line_->write_mutex);
    // Answers are queued during this call, so the reply to a complete name query is ready when
    // write() returns.
    line_->parser.feed(data);
    return data.size();
  }

  void discard_buffers() override {
    const std::lock_guard lock(line_->read_mutex);
    // Drops only unread bytes; the parser's state and the kept packets stay.
    line_->incoming.clear();
  }

  void close() override {
    {
      const std::lock_guard lock(line_->read_mutex);
      // Set under the mutex that read() waits with, so the wake-up cannot fall between its check
      // and its sleep.
      closed_ = true;
      open_ = false;
    }
    line_->readable.notify_all();
  }

 private:
  std::shared_ptr<MemoryReceiver::Line> line_;
  // Atomic because is_open() reads it without the mutex.
  std::atomic<bool> open_{false};
  bool closed_ = false;  // guarded by the line's read_mutex
};

MemoryReceiver::MemoryReceiver(std::string name) : line_(std::make_shared<Line>(std::move(name))) {}

SerialPortOpener MemoryReceiver::opener() {
  // The line is captured by value, so the opener works on its own share of it.
  return [line = line_](const std::string& path, int baudrate) -> std::unique_ptr<SerialPort> {
    auto port = std::make_unique<MemoryPort>(line);
    port->open(path, baudrate);
    return port;
  };
}

void MemoryReceiver::set_packet_handler(PacketHandler handler) {
  const std::lock_guard lock(line_->write_mutex);
  line_->handler = std::move(handler);
}

std::vector<Bytes> MemoryReceiver::take_packets() {
  const std::lock_guard lock(line_->write_mutex);
  return std::exchange(line_->kept, {});
}

void MemoryReceiver::send_packet(const Bytes& packet) {
  // When no frame can be made of the packet, nothing is queued.
  if (const auto frame = SimulatedReceiver::btd_frame(packet, BTD_LEADING_BYTE)) {
    line_->push(*frame);
  }
}

void MemoryReceiver::unplug() {
  {
    const std::lock_guard lock(line_->read_mutex);
    // Nothing clears this again: a port opened later on the same line fails too.
    line_->unplugged = true;
  }
  line_->readable.notify_all();
}

}  // namespace tarnel::sim

/*
 * Runs a receiver on its own thread, which reads the pseudo-terminal, feeds the parser and writes
 * the answers that have fallen due. Identity answers are queued with a due time instead of being
 * written at once, so a delay never stops the reading. Packets go to the handler on that same
 * thread, while logger packets may be framed and written from other threads. The mutex guards
 * options, handler and queue, and is released before a handler runs or the terminal is written.
 */
#include "SimulatedReceiver.h"

#include <algorithm>
#include <utility>

#include "foundations/thread_names.h"

namespace tarnel::sim {

namespace {

// Also bounds how long the thread takes to notice that it should stop when nothing arrives.
constexpr int POLL_MS = 20;
constexpr std::size_t MAX_BTD_PACKET = 998;  // N counts one more byte and has three digits
constexpr std::size_t MAX_RFSTAR_PACKET = 248;

void append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

// The transport is copied before the options are moved from, which holds because it is declared
// ahead of them. The thread starts in the body, once the members it uses are ready. Lines that are
// neither a query nor a packet have no callback and are dropped.
SimulatedReceiver::SimulatedReceiver(ReceiverOptions options)
    : options_transport_(options.transport),
      options_(std::move(options)),
      parser_(CommandEvents{[this](Query q) { on_query(q); },
                            [this](const Bytes& packet, Framing framing) { on_packet(packet, framing); }, {}}) {
  thread_ = start_named_thread("TarnelSimulador", [this] { serve(); });
}

SimulatedReceiver::~SimulatedReceiver() { stop(); }

void SimulatedReceiver::stop() {
  running_ = false;
  // A handler may call this on the serving thread, which cannot join itself; the loop then ends
  // after the handler returns.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
    thread_.join();
  }
  pty_.close();
}

void SimulatedReceiver::unplug() { pty_.close(); }

void SimulatedReceiver::set_packet_handler(PacketHandler handler) {
  const std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void SimulatedReceiver::set_answering(bool answer) {
  const std::lock_guard lock(mutex_);
  options_.answer_identity = answer;
}

void SimulatedReceiver::set_answer_delay(double seconds) {
  const std::lock_guard lock(mutex_);
  options_.answer_delay_seconds = seconds;
}

void SimulatedReceiver::set_answers_before_silence(std::optional<int> answers) {
  const std::lock_guard lock(mutex_);
  options_.answers_before_silence = answers;
  // The count restarts, so the new limit applies to answers from now on, not to those already
  // given.
  answers_sent_ = 0;
}

std::optional<Bytes> SimulatedReceiver::btd_frame(const Bytes& packet, std::uint8_t leading_byte) {
  if (packet.size() > MAX_BTD_PACKET) {
    return std::nullopt;
  }
  Bytes frame;
  append(frame, "\r\n+DATA");
  append(frame, "=A1B2C3D4E5");  // the receiver's own 11 bytes, not read by the program
  // The length counts the leading byte but not the closing line end: a packet of 20 bytes is
  // announced as 21.
  append(frame, std::to_string(packet.size() + 1));
  frame.push_back(',');
  frame.push_back(leading_byte);
  frame.insert(frame.end(), packet.begin(), packet.end());
  append(frame, "\r\n");
  return frame;
}

// The length counts the packet alone and no line end follows it, so the reader must rely on that
// number.
std::optional<Bytes> SimulatedReceiver::rfstar_frame(const Bytes& packet) {
  if (packet.empty() || packet.size() > MAX_RFSTAR_PACKET) {
    return std::nullopt;
  }
  Bytes frame;
  append(frame, "+DATA=" + std::to_string(packet.size()) + "\r");
  frame.insert(frame.end(), packet.begin(), packet.end());
  return frame;
}

bool SimulatedReceiver::send_packet(const Bytes& packet) {
  std::uint8_t leading = 0;
  {
    const std::lock_guard lock(mutex_);
    leading = options_.btd_leading_byte;
  }
  const auto frame = options_transport_ == "rfstar" ? rfstar_frame(packet) : btd_frame(packet, leading);
  return frame && pty_.write(*frame);
}

bool SimulatedReceiver::send_raw(ByteView bytes) { return pty_.write(bytes); }

void SimulatedReceiver::on_query(Query query) {
  // Queries are counted even when no answer follows, so a test can see attempts made during
  // silence.
  ++identity_queries_;
  ++queries_[static_cast<std::size_t>(query)];
  const std::lock_guard lock(mutex_);
  const bool rfstar = options_transport_ == "rfstar";
  std::string answer;
  if (!rfstar && query == Query::name) {
    answer = "\r\n+NAME=" + options_.name + "\r\n";
  } else if (rfstar && query == Query::role) {
    answer = "+ROLE:" + options_.role + "\r\n";
  } else if (rfstar && query == Query::version && options_.answer_version) {
    answer = "+VERSION:" + options_.version + "\r\n";
  }
  if (answer.empty() || !options_.answer_identity) {
    return;
  }
  // With a limit of 2, the first two answers are queued and later queries get none. An answer
  // counts when it is queued, not when it is written.
  if (options_.answers_before_silence && answers_sent_ >= *options_.answers_before_silence) {
    return;
  }
  ++answers_sent_;
  const auto delay = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(options_.answer_delay_seconds));
  pending_.push_back({std::chrono::steady_clock::now() + delay, std::move(answer)});
}

void SimulatedReceiver::on_packet(const Bytes& packet, Framing framing) {
  const Framing expected = options_transport_ == "rfstar" ? Framing::rfstar : Framing::btd;
  // The handler is copied so that it runs without the lock: it may call send_packet, which takes
  // the same mutex and would otherwise deadlock.
  PacketHandler handler;
  {
    const std::lock_guard lock(mutex_);
    handler = handler_;
  }
  // A receiver ignores the other transport's syntax.
  if (framing == expected && handler) {
    handler(packet);
  }
}

void SimulatedReceiver::send_due_answers() {
  std::vector<std::string> due;
  {
    const std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    // Answers not yet due move to the front and due ones to the back, both in the order they were
    // queued.
    auto it = std::stable_partition(pending_.begin(), pending_.end(),
                                    [now](const PendingAnswer& a) { return a.due > now; });
    for (auto i = it; i != pending_.end(); ++i) {
      due.push_back(std::move(i->text));
    }
    pending_.erase(it, pending_.end());
  }
  for (const std::string& text : due) {
    pty_.write(as_bytes(text));
  }
}

int SimulatedReceiver::next_wait_ms() const {
  const std::lock_guard lock(mutex_);
  int wait = POLL_MS;
  const auto now = std::chrono::steady_clock::now();
  for (const PendingAnswer& answer : pending_) {
    // An answer due in 7 ms shortens the wait to 7, one due in 500 ms leaves it at 20, and an
    // overdue one makes it 0.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(answer.due - now).count();
    wait = std::min(wait, static_cast<int>(std::max<long long>(0, left)));
  }
  return wait;
}

void SimulatedReceiver::serve() {
  while (running_ && pty_.is_open()) {
    const Bytes data = pty_.read(4096, next_wait_ms());
    if (!data.empty()) {
      parser_.feed(data);
    }
    // Sent after feeding, so an answer without delay leaves in the same pass as its query, and on
    // passes without data too, so late ones still go out.
    send_due_answers();
  }
}

}  // namespace tarnel::sim

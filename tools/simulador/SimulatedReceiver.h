#pragma once
// A USB radio receiver on a pseudo-terminal: answers the identity queries of
// the "btd" or "rfstar" transport, hands each packet the program sends to a
// logger to a handler (where simulated loggers plug in), and sends logger
// packets up in the receiver's framing. Fault knobs: no answer, late answers,
// silence after k answers, and unplugging.

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PseudoTerminal.h"
#include "ReceiverCommandParser.h"
#include "foundations/byte_helpers.h"

namespace tarnel::sim {

struct ReceiverOptions {
  std::string transport = "btd";  // "btd" or "rfstar"
  std::string name = "TARNEL";    // btd name answer
  std::string role = "RECEPTOR";  // rfstar role answer
  std::string version = "1.0.0";  // rfstar version answer
  bool answer_identity = true;
  bool answer_version = true;
  double answer_delay_seconds = 0.0;
  // Identity answers given before the receiver goes silent; nothing = never.
  std::optional<int> answers_before_silence;
  std::uint8_t btd_leading_byte = 0xC5;  // the byte a btd receiver puts ahead of each packet
};

class SimulatedReceiver {
 public:
  using PacketHandler = std::function<void(const Bytes&)>;

  // Opens the pseudo-terminal and starts serving it at once.
  explicit SimulatedReceiver(ReceiverOptions options = {});
  ~SimulatedReceiver();
  SimulatedReceiver(const SimulatedReceiver&) = delete;
  SimulatedReceiver& operator=(const SimulatedReceiver&) = delete;

  const std::string& port_path() const { return pty_.slave_path(); }
  const std::string& transport() const { return options_transport_; }

  // Called on the simulator's thread for every packet sent to a logger.
  void set_packet_handler(PacketHandler handler);
  // A logger packet, sent up in the transport's frame; false when it does not fit
  // the frame (btd up to 998 bytes, rfstar 1..248) or the pseudo-terminal is closed.
  bool send_packet(const Bytes& packet);
  // Bytes exactly as given (noise, broken frames).
  bool send_raw(ByteView bytes);

  void set_answering(bool answer);
  void set_answer_delay(double seconds);
  void set_answers_before_silence(std::optional<int> answers);

  int identity_queries() const { return identity_queries_.load(); }
  int queries(Query kind) const { return queries_[static_cast<std::size_t>(kind)].load(); }
  int answers_sent() const { return answers_sent_.load(); }

  // Closes the master side: the program sees its port vanish.
  void unplug();
  // Stops serving and closes the pseudo-terminal.
  void stop();

  // The frames send_packet writes.
  static std::optional<Bytes> btd_frame(const Bytes& packet, std::uint8_t leading_byte);
  static std::optional<Bytes> rfstar_frame(const Bytes& packet);

 private:
  struct PendingAnswer {
    std::chrono::steady_clock::time_point due;
    std::string text;
  };

  void serve();
  void on_query(Query query);
  void on_packet(const Bytes& packet, Framing framing);
  void send_due_answers();
  int next_wait_ms() const;

  PseudoTerminal pty_;
  const std::string options_transport_;
  mutable std::mutex mutex_;  // options, handler and pending answers
  ReceiverOptions options_;
  PacketHandler handler_;
  std::vector<PendingAnswer> pending_;
  ReceiverCommandParser parser_;
  std::atomic<int> identity_queries_{0};
  std::array<std::atomic<int>, 3> queries_{};
  std::atomic<int> answers_sent_{0};
  std::atomic<bool> running_{true};
  std::thread thread_;
};

}  // namespace tarnel::sim

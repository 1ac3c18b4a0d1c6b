#pragma once
// The loggers within reach of a simulated receiver: each packet the program
// sends goes to the logger it names, and that logger's answers go up through
// the receiver. Buttons are pressed and announcements made from any thread.
// Its own fault knob closes the link (an unplugged receiver) after a number of
// answers of all its loggers.

#include <memory>
#include <optional>

#include "SimulatedLogger.h"
#include "SimulatedReceiver.h"

namespace tarnel::sim {

class LoggerNetwork {
 public:
  // Takes the receiver's packet handler; the receiver must outlive the network.
  explicit LoggerNetwork(SimulatedReceiver& receiver);
  ~LoggerNetwork();
  LoggerNetwork(const LoggerNetwork&) = delete;
  LoggerNetwork& operator=(const LoggerNetwork&) = delete;

  std::shared_ptr<SimulatedLogger> add(const LoggerOptions& options);
  // A logger that lived behind another receiver (its flash goes with it).
  void add(const std::shared_ptr<SimulatedLogger>& logger);
  std::shared_ptr<SimulatedLogger> logger(const Mac& mac) const;

  // The logger's pairing packet (112); false when it is unknown or the link is closed.
  bool pulsar_boton(const Mac& mac);
  // The logger's regular configuration packet (113).
  bool anunciar(const Mac& mac);
  void pulsar_todos();
  void anunciar_todos();
  // The receiver is unplugged instead of sending the answer after the first `respuestas`.
  void desenchufar_tras(std::optional<int> respuestas);
  bool desenchufado() const;

 private:
  // Shared with the receiver's handler, so that a packet being handled while the
  // network goes away still finds what it uses.
  struct Estado;
  std::shared_ptr<Estado> estado_;
};

}  // namespace tarnel::sim

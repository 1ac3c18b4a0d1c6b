/*
 * Routes packets between a simulated receiver and the loggers behind it. A packet from the program
 * enters through the receiver's handler, is matched to a logger by identifier, and the answers go
 * back through one sending path, which button presses and announcements share. That path also
 * applies the faults: noise before a frame, and unplugging after a set number of answers. One
 * mutex guards the logger table and the fault counters, and it is released before any call into
 * the receiver.
 */
#include "LoggerNetwork.h"

#include <map>
#include <mutex>
#include <vector>

namespace tarnel::sim {

namespace {

// Bytes a noisy radio puts between frames; none of them starts a receiver frame.
constexpr std::string_view RUIDO = "~\x01\xFE ruido \x7F~";

}  // namespace

// Holds a reference to the receiver, so sharing this state keeps the loggers alive but not the
// receiver.
struct LoggerNetwork::Estado {
  explicit Estado(SimulatedReceiver& r) : receiver(r) {}

  // Returns a shared pointer, so a logger replaced in the table meanwhile stays valid for the
  // caller.
  std::shared_ptr<SimulatedLogger> buscar(const Mac& mac) {
    const std::lock_guard lock(mutex);
    const auto it = loggers.find(mac);
    return it == loggers.end() ? nullptr : it->second;
  }

  std::vector<Mac> macs() {
    const std::lock_guard lock(mutex);
    std::vector<Mac> todas;
    for (const auto& entrada : loggers) {
      todas.push_back(entrada.first);
    }
    return todas;
  }

  // False means that nothing more can be sent. Only answers count towards the limit; presses and
  // announcements do not, though they too are refused once unplugged.
  bool enviar(const std::shared_ptr<SimulatedLogger>& logger, const Bytes& paquete, bool es_respuesta) {
    bool desenchufar = false;
    {
      const std::lock_guard lock(mutex);
      if (desenchufado) {
        return false;
      }
      if (es_respuesta && limite_respuestas) {
        // With a limit of 2, answers 1 and 2 go out; the third makes 3 > 2, unplugs the receiver
        // and is itself dropped. A limit of 0 unplugs at the first answer.
        desenchufar = ++respuestas > *limite_respuestas;
        desenchufado = desenchufar;
      }
    }
    if (desenchufar) {
      receiver.unplug();
      return false;
    }
    if (logger->fallos().basura) {
      receiver.send_raw(as_bytes(RUIDO));
    }
    return receiver.send_packet(paquete);
  }

  void on_packet(const Bytes& paquete) {
    // Byte 0 is followed by the six bytes of the identifier, so seven is the least that can be
    // routed.
    if (paquete.size() < 7) {
      return;
    }
    const auto logger = buscar(Mac::from_bytes(ByteView(paquete).subspan(1, 6)));
    if (!logger) {
      return;  // nobody in reach answers to that identifier
    }
    for (const Bytes& respuesta : logger->atender(paquete)) {
      if (!enviar(logger, respuesta, true)) {
        // The remaining answers are dropped once one cannot be sent.
        return;
      }
    }
  }

  SimulatedReceiver& receiver;
  std::mutex mutex;
  std::map<Mac, std::shared_ptr<SimulatedLogger>> loggers;
  std::optional<int> limite_respuestas;
  int respuestas = 0;
  bool desenchufado = false;
};

LoggerNetwork::LoggerNetwork(SimulatedReceiver& receiver) : estado_(std::make_shared<Estado>(receiver)) {
  receiver.set_packet_handler([estado = estado_](const Bytes& paquete) { estado->on_packet(paquete); });
}

LoggerNetwork::~LoggerNetwork() { estado_->receiver.set_packet_handler({}); }

std::shared_ptr<SimulatedLogger> LoggerNetwork::add(const LoggerOptions& options) {
  auto logger = std::make_shared<SimulatedLogger>(options);
  add(logger);
  return logger;
}

void LoggerNetwork::add(const std::shared_ptr<SimulatedLogger>& logger) {
  const std::lock_guard lock(estado_->mutex);
  // A logger with the same identifier takes the place of the earlier one.
  estado_->loggers[logger->mac()] = logger;
}

std::shared_ptr<SimulatedLogger> LoggerNetwork::logger(const Mac& mac) const { return estado_->buscar(mac); }

bool LoggerNetwork::pulsar_boton(const Mac& mac) {
  const auto l = estado_->buscar(mac);
  return l && estado_->enviar(l, l->paquete_vinculacion(), false);
}

bool LoggerNetwork::anunciar(const Mac& mac) {
  const auto l = estado_->buscar(mac);
  return l && estado_->enviar(l, l->paquete_configuracion(), false);
}

void LoggerNetwork::pulsar_todos() {
  // Goes over a copy of the identifiers, because each press takes the mutex again and std::mutex
  // cannot be locked twice by one thread.
  for (const Mac& mac : estado_->macs()) {
    pulsar_boton(mac);
  }
}

void LoggerNetwork::anunciar_todos() {
  for (const Mac& mac : estado_->macs()) {
    anunciar(mac);
  }
}

// Starts the count afresh; no value lifts the limit. A link already unplugged stays so.
void LoggerNetwork::desenchufar_tras(std::optional<int> respuestas) {
  const std::lock_guard lock(estado_->mutex);
  estado_->limite_respuestas = respuestas;
  estado_->respuestas = 0;
}

bool LoggerNetwork::desenchufado() const {
  const std::lock_guard lock(estado_->mutex);
  return estado_->desenchufado;
}

}  // namespace tarnel::sim

#pragma once
// The loggers that checked in while another one held the sync session, in the
// order they did: each is served in turn as soon as the session is free,
// without waiting for its next check-in. A logger waits once, in its first
// place; a place taken on a connection that has since been replaced is void.
// Guarded by the SerialManager's _sync_lock.

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>

#include "foundations/Mac.h"

namespace tarnel {

class SerialConnection;

class ColaEspera {
 public:
  struct Turno {
    Mac mac;
    bool vinculacion = false;  // it checked in with its button (a pairing packet)
  };
  // Its place, 1 being the next to be served; a logger already waiting keeps
  // its own (and a press of its button is remembered).
  std::size_t anadir(const Mac& mac, const std::shared_ptr<SerialConnection>& conexion, bool vinculacion = false);
  // Takes the first logger that waits on `conexion`; places of other
  // connections before it go.
  std::optional<Turno> siguiente(const std::shared_ptr<SerialConnection>& conexion);
  void quitar(const Mac& mac);
  std::size_t size() const { return _cola.size(); }

 private:
  struct Puesto {
    Turno turno;
    std::weak_ptr<SerialConnection> conexion;
  };
  std::deque<Puesto> _cola;
};

}  // namespace tarnel

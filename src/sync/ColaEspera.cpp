/*
 * Keeps one entry per logger in arrival order, each with a weak reference to its connection, so
 * that waiting does not keep a replaced connection alive.
 */
#include "sync/ColaEspera.h"

#include <algorithm>

namespace tarnel {

std::size_t ColaEspera::anadir(const Mac& mac, const std::shared_ptr<SerialConnection>& conexion, bool vinculacion) {
  const auto it = std::find_if(_cola.begin(), _cola.end(), [&](const Puesto& p) { return p.turno.mac == mac; });
  if (it != _cola.end()) {
    it->conexion = conexion;
    // Once true it stays true: a button press followed by an ordinary check-in still counts as a
    // press when the turn comes.
    it->turno.vinculacion = it->turno.vinculacion || vinculacion;
    return static_cast<std::size_t>(it - _cola.begin()) + 1;
  }
  _cola.push_back({{mac, vinculacion}, conexion});
  return _cola.size();
}

std::optional<ColaEspera::Turno> ColaEspera::siguiente(const std::shared_ptr<SerialConnection>& conexion) {
  while (!_cola.empty()) {
    const Puesto puesto = _cola.front();
    _cola.pop_front();
    const auto suya = puesto.conexion.lock();
    if (suya && suya == conexion) {
      return puesto.turno;
    }
  }
  return std::nullopt;
}

void ColaEspera::quitar(const Mac& mac) {
  std::erase_if(_cola, [&](const Puesto& p) { return p.turno.mac == mac; });
}

}  // namespace tarnel

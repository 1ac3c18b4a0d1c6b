#include "storage/MapaDispositivos.h"

namespace tarnel {

MapaDispositivos::Ptr MapaDispositivos::buscar(std::uint64_t clave) const {
  const auto it = indice_.find(clave);
  return it == indice_.end() ? nullptr : entradas_[it->second].dispositivo;
}

void MapaDispositivos::asignar(std::uint64_t clave, Ptr dispositivo) {
  if (const auto it = indice_.find(clave); it != indice_.end()) {
    entradas_[it->second].dispositivo = std::move(dispositivo);
    return;
  }
  indice_.emplace(clave, entradas_.size());
  entradas_.push_back({clave, std::move(dispositivo)});
}

bool MapaDispositivos::quitar(std::uint64_t clave) {
  const auto it = indice_.find(clave);
  if (it == indice_.end()) {
    return false;
  }
  const std::size_t lugar = it->second;
  indice_.erase(it);
  entradas_.erase(entradas_.begin() + static_cast<std::ptrdiff_t>(lugar));
  // A store holds tens of devices: renumbering the places after it is cheap.
  for (std::size_t i = lugar; i < entradas_.size(); ++i) {
    indice_[entradas_[i].clave] = i;
  }
  return true;
}

}  // namespace tarnel

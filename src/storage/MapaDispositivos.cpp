/*
 * Keeps devices in a vector for their order and a hash index from key to place in it, which
 * asignar and quitar must change together.
 */
#include "storage/MapaDispositivos.h"

#include <array>

#include "foundations/Mac.h"

namespace tarnel {

std::string texto_clave(std::uint64_t clave) {
  std::array<std::uint8_t, 6> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The lowest byte goes first: key 513 (0x0201) gives bytes 1, 2, 0, 0, 0, 0.
    bytes[i] = static_cast<std::uint8_t>(clave >> (8 * i));
  }
  return Mac(bytes).to_decimal_string() + " (" + std::to_string(clave) + ")";
}

MapaDispositivos::Ptr MapaDispositivos::buscar(std::uint64_t clave) const {
  const auto it = indice_.find(clave);
  return it == indice_.end() ? nullptr : entradas_[it->second].dispositivo;
}

void MapaDispositivos::asignar(std::uint64_t clave, Ptr dispositivo) {
  if (const auto it = indice_.find(clave); it != indice_.end()) {
    entradas_[it->second].dispositivo = std::move(dispositivo);
    return;
  }
  // The size before push_back is the new entry's place, so the index is filled first.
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

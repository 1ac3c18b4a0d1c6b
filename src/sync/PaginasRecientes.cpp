/*
 * Recognises repeated pages by comparing bytes with copies held per logger, under its MAC as an
 * integer. recordar fills the queue that buscar_duplicada searches, descartada_otra_vez keeps one
 * separate entry per logger, and olvidar clears both.
 */
#include "sync/PaginasRecientes.h"

#include <algorithm>

#include "foundations/constants.h"

namespace tarnel {

void PaginasRecientes::recordar(const Mac& mac, std::int64_t posicion, ByteView pagina) {
  auto& fifo = _paginas_recientes[mac.to_long()];
  fifo.emplace_back(posicion, Bytes(pagina.begin(), pagina.end()));
  while (fifo.size() > PAGINAS_RECIENTES_COMPARAR) {
    fifo.pop_front();
  }
}

std::optional<std::int64_t> PaginasRecientes::buscar_duplicada(const Mac& mac, ByteView pagina) const {
  const auto it = _paginas_recientes.find(mac.to_long());
  if (it == _paginas_recientes.end()) {
    return std::nullopt;
  }
  for (const auto& [posicion, bytes] : it->second) {
    // The four-iterator form compares lengths too, so a page that is only the start of another
    // does not match.
    if (std::equal(bytes.begin(), bytes.end(), pagina.begin(), pagina.end())) {
      return posicion;
    }
  }
  return std::nullopt;
}

bool PaginasRecientes::descartada_otra_vez(const Mac& mac, std::int64_t esperada, ByteView pagina) {
  const auto clave = mac.to_long();
  const auto it = _ultima_descartada.find(clave);
  if (it != _ultima_descartada.end() && it->second.first == esperada &&
      std::equal(it->second.second.begin(), it->second.second.end(), pagina.begin(), pagina.end())) {
    // Erasing the entry restarts the cycle: identical calls in a row give false, true, false,
    // true.
    _ultima_descartada.erase(it);
    return true;
  }
  _ultima_descartada.insert_or_assign(clave, std::make_pair(esperada, Bytes(pagina.begin(), pagina.end())));
  return false;
}

void PaginasRecientes::olvidar(const Mac& mac) {
  _paginas_recientes.erase(mac.to_long());
  _ultima_descartada.erase(mac.to_long());
}

}  // namespace tarnel

#pragma once
// The device map keyed by identifier integer, in insertion order: replacing a
// device keeps its place, removing and adding again moves it to the end. The
// development export and the registration-order normalisation walk this order.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/Dispositivo.h"

namespace tarnel {

// A key as messages name it: the identifier's decimal text and the integer.
std::string texto_clave(std::uint64_t clave);

class MapaDispositivos {
 public:
  using Ptr = std::shared_ptr<Dispositivo>;
  struct Entrada {
    std::uint64_t clave;
    Ptr dispositivo;
  };

  Ptr buscar(std::uint64_t clave) const;
  bool contiene(std::uint64_t clave) const { return indice_.contains(clave); }
  void asignar(std::uint64_t clave, Ptr dispositivo);
  // False when the key was not there.
  bool quitar(std::uint64_t clave);

  const std::vector<Entrada>& entradas() const { return entradas_; }
  std::size_t size() const { return entradas_.size(); }
  bool empty() const { return entradas_.empty(); }

 private:
  std::vector<Entrada> entradas_;
  std::unordered_map<std::uint64_t, std::size_t> indice_;
};

}  // namespace tarnel

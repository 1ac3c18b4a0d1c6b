#pragma once
// The detail of an audit entry: a JSON object with the entry's own values
// and, for a change, the old and new ones under "antes" and "despues".
//   DetalleAuditoria().con("ruta", ruta).cambio("nombre", "Sala", "Cámara 1").json()
//   -> {"ruta":"…","antes":{"nombre":"Sala"},"despues":{"nombre":"Cámara 1"}}

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnel {

// One value, kept as its JSON text.
// Converts implicitly from what JSON can hold.
class ValorDetalle {
 public:
  ValorDetalle(std::nullptr_t);
  ValorDetalle(bool valor);
  ValorDetalle(int valor);
  ValorDetalle(long valor);
  ValorDetalle(long long valor);
  ValorDetalle(unsigned long valor);
  ValorDetalle(unsigned long long valor);
  ValorDetalle(double valor);
  ValorDetalle(std::string_view valor);
  ValorDetalle(const char* valor);
  ValorDetalle(const std::string& valor);
  template <typename T>
  ValorDetalle(const std::optional<T>& valor)
      : ValorDetalle(valor ? ValorDetalle(*valor) : ValorDetalle(nullptr)) {}

  // A value that is already JSON text (an object or an array built elsewhere).
  static ValorDetalle json(std::string texto);
  const std::string& texto() const { return texto_; }

 private:
  ValorDetalle() = default;
  std::string texto_;
};

class DetalleAuditoria {
 public:
  DetalleAuditoria& con(std::string_view clave, const ValorDetalle& valor);
  DetalleAuditoria& cambio(std::string_view clave, const ValorDetalle& antes, const ValorDetalle& despues);
  std::string json() const;

 private:
  using Campos = std::vector<std::pair<std::string, std::string>>;
  static void escribir(std::string& out, const Campos& campos);
  Campos propios_;
  Campos antes_;
  Campos despues_;
};

}  // namespace tarnel

#pragma once
// An audit entry as the audit view, its CSV and its PDF show it: local time,
// who (full name, account and computer), action, device (its name when the
// store still holds it), the detail in words and the reason.

#include <functional>
#include <optional>
#include <string>

#include "audit/EntradaAuditoria.h"

namespace tarnel {

struct FilaVistaAuditoria {
  std::string fecha;
  std::string usuario;
  std::string accion;
  std::string dispositivo;
  std::string detalle;
  std::string motivo;
};

// `nombre`: the name of a device by its 12-digit identifier, when known.
FilaVistaAuditoria fila_vista(const EntradaAuditoria& entrada,
                              const std::function<std::optional<std::string>(const std::string&)>& nombre = {});

// The detail in words: "clave: valor" for its own values, "clave: antes → después"
// for a change, hashes cut to 12 digits; a text that is not a JSON object as it is.
std::string detalle_legible(const std::string& detalle);

}  // namespace tarnel

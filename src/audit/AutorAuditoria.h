#pragma once
// Who an audit entry is by and where: the operating system's account that
// runs the program, its full name and the computer's host name.

#include <string>

namespace tarnel {

struct AutorAuditoria {
  std::string usuario;
  std::string nombre_completo;  // empty when the system keeps none
  std::string equipo;

  bool operator==(const AutorAuditoria&) const = default;
};

// This process's account and computer; a part the system cannot tell is "desconocido"
// (the full name stays empty).
AutorAuditoria autor_del_sistema();

}  // namespace tarnel

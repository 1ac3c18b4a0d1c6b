/*
 * Compares the settings before (a) and after (d) a change and returns the differences as JSON, or
 * nothing when all compared fields are equal. Each overload chains its fields through one
 * temporary Cambios, which collects them until json() ends the chain. A field left out of the
 * chain changes without a trace, so a new setting needs its own line here.
 */
#include "shell/cambios_ajustes.h"

#include "audit/DetalleAuditoria.h"

namespace tarnel {

namespace {

// Collects the settings that differ.
class Cambios {
 public:
  template <typename T>
  Cambios& campo(const char* clave, const T& antes, const T& despues) {
    if (!(antes == despues)) {
      detalle_.cambio(clave, antes, despues);
      alguno_ = true;
    }
    return *this;
  }
  // The values are compared but not recorded: only true goes under the key, which keeps the
  // password out of the JSON.
  Cambios& secreto(const char* clave, const std::string& antes, const std::string& despues) {
    if (antes != despues) {
      detalle_.con(clave, true);
      alguno_ = true;
    }
    return *this;
  }
  std::optional<std::string> json() const { return alguno_ ? std::optional(detalle_.json()) : std::nullopt; }

 private:
  DetalleAuditoria detalle_;
  bool alguno_ = false;
};

// Joins the entries in their given order: "uno" and "dos" give "uno, dos", and an empty list gives
// an empty text. Reordering a list therefore counts as a change.
std::string lista(const std::vector<std::string>& direcciones) {
  std::string texto;
  for (const auto& d : direcciones) {
    texto += (texto.empty() ? "" : ", ") + d;
  }
  return texto;
}

}  // namespace

std::optional<std::string> cambios_ajustes(const AjustesMqtt& a, const AjustesMqtt& d) {
  return Cambios()
      .campo("activado", a.activado, d.activado)
      .campo("servidor", a.servidor, d.servidor)
      .campo("puerto", a.puerto, d.puerto)
      .campo("tls", a.tls, d.tls)
      .campo("ca", a.ca, d.ca)
      .campo("usuario", a.usuario, d.usuario)
      .campo("prefijo", a.prefijo, d.prefijo)
      .campo("instancia", a.instancia, d.instancia)
      .campo("home_assistant", a.home_assistant, d.home_assistant)
      .campo("discovery_prefijo", a.discovery_prefijo, d.discovery_prefijo)
      .secreto("contrasena_cambiada", a.contrasena, d.contrasena)
      .json();
}

// The security mode is compared and recorded by its name, and the two address lists as joined
// text, so the entry holds readable values.
std::optional<std::string> cambios_ajustes(const AjustesCorreo& a, const AjustesCorreo& d) {
  return Cambios()
      .campo("activado", a.activado, d.activado)
      .campo("servidor", a.servidor, d.servidor)
      .campo("puerto", a.puerto, d.puerto)
      .campo("seguridad", std::string(nombre_seguridad(a.seguridad)), std::string(nombre_seguridad(d.seguridad)))
      .campo("ca", a.ca, d.ca)
      .campo("usuario", a.usuario, d.usuario)
      .campo("remitente", a.remitente, d.remitente)
      .campo("destinatarios", lista(a.destinatarios), lista(d.destinatarios))
      .campo("escalado", lista(a.escalado), lista(d.escalado))
      .campo("resumen_diario", a.resumen_diario, d.resumen_diario)
      .campo("informe_mensual", a.informe_mensual, d.informe_mensual)
      .secreto("contrasena_cambiada", a.contrasena, d.contrasena)
      .json();
}

}  // namespace tarnel

#pragma once
// One message handed to the mail server of "correo.json" over libcurl's SMTP:
// STARTTLS required (never clear text in its place), TLS from the start, or
// clear text when chosen; the certificate verified against the system's store
// or the settings' CA file; AUTH with the user and password when there is a
// user. Each recipient is a transaction of its own on one connection, so a
// refused address is known by name and does not hold up the others.
//
// Threads: a call blocks its caller up to the time-outs; run it on a worker
// of its own, never on the user interface's thread or a reader's.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "notify/AjustesCorreo.h"
#include "notify/MensajeCorreo.h"

namespace tarnel {

struct ResultadoSmtp {
  std::vector<std::string> entregados;
  // Refused for good by the server (5xx to the address): with the server's answer.
  std::vector<std::pair<std::string, std::string>> rechazados;
  // Not accepted yet: the server away, busy (4xx), too slow or not trusted.
  std::vector<std::string> pendientes;
  // Why the pending ones were not accepted, in Spanish.
  std::string motivo;
  // The server refused the user or the password.
  bool autenticacion_rechazada = false;

  bool todo_entregado() const { return rechazados.empty() && pendientes.empty(); }
};

class ClienteSmtp {
 public:
  // Asked now and then while a transfer runs; true abandons it (pending).
  using Cancelacion = std::function<bool()>;

  static constexpr double ESPERA_CONEXION_S = 20.0;
  static constexpr double ESPERA_TOTAL_S = 120.0;

  explicit ClienteSmtp(double espera_conexion_s = ESPERA_CONEXION_S, double espera_total_s = ESPERA_TOTAL_S);

  // `mensaje` to each of `destinatarios` (its envelope; the header lists
  // `mensaje.para`). Never throws for what the network or the server does.
  ResultadoSmtp enviar(const AjustesCorreo& ajustes, const MensajeCorreo& mensaje,
                       const std::vector<std::string>& destinatarios, const Cancelacion& cancelada = {}) const;

 private:
  double espera_conexion_s_;
  double espera_total_s_;
};

}  // namespace tarnel

#pragma once
// One connection to the broker through libmosquitto, driven by the thread that
// owns it (no libmosquitto thread): connect, publish, and `atender` for the
// network. Errors are Spanish texts naming the broker.

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "publish/AjustesMqtt.h"

struct mosquitto;

namespace tarnel {

class ErrorMqtt : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct UltimaVoluntad {
  std::string tema;
  std::string carga;
};

class ClienteMqtt {
 public:
  // Called from inside `atender` with the message id of a QoS 1 message the
  // broker acknowledged.
  using Confirmado = std::function<void(int mid)>;

  ClienteMqtt(const AjustesMqtt& ajustes, const std::string& id_cliente, Confirmado confirmado);
  ~ClienteMqtt();
  ClienteMqtt(const ClienteMqtt&) = delete;
  ClienteMqtt& operator=(const ClienteMqtt&) = delete;

  // Connects and waits up to `espera_ms` for the broker's answer, giving up
  // as soon as `cancelado` says so (a close must not wait for a silent
  // broker). Throws ErrorMqtt with the reason (refused, wrong password,
  // untrusted certificate, cancelled).
  void conectar(const std::optional<UltimaVoluntad>& voluntad, int espera_ms,
                const std::function<bool()>& cancelado = {});
  // The message id; throws ErrorMqtt when the connection cannot take it.
  int publicar(const std::string& tema, std::string_view carga, int qos, bool retenido);
  // Reads and writes what is due, waiting up to `espera_ms` for the socket.
  // False once the connection is lost.
  bool atender(int espera_ms);
  // A clean close (no last will); waits up to `espera_ms` for what is queued.
  void desconectar(int espera_ms);
  bool conectado() const { return conectado_; }

  // "{servidor}:{puerto}".
  std::string destino() const;

 private:
  static void al_conectar(mosquitto* m, void* yo, int rc);
  static void al_publicar(mosquitto* m, void* yo, int mid);
  static void al_desconectar(mosquitto* m, void* yo, int rc);
  std::string texto_error(int rc) const;

  AjustesMqtt ajustes_;
  mosquitto* mosq_ = nullptr;
  Confirmado confirmado_;
  bool conectado_ = false;
  std::optional<int> respuesta_conexion_;
};

// Connects once with these settings and closes again: "Conectado a
// {servidor}:{puerto}", or throws ErrorMqtt with the reason.
std::string probar_conexion(const AjustesMqtt& ajustes, int espera_ms);

}  // namespace tarnel

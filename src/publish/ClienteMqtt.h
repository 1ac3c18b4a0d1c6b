#pragma once
// One connection to the broker through libmosquitto, driven by the thread that
// owns it (no libmosquitto thread): connect, publish, subscribe, and
// `atender` for the network. It speaks MQTT 5 unless told 3.1.1, so that the
// broker's limits and refusals are known. With TLS the certificate is checked
// against the CA file (or the system's store) and the host name, through a
// context of its own, so that each failure has its own reason. Errors are
// Spanish texts naming the broker.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "publish/AjustesMqtt.h"

struct mosquitto;
struct mosquitto_message;
struct mqtt5__property;  // NOLINT(bugprone-reserved-identifier): libmosquitto's own name
struct ssl_ctx_st;
struct x509_store_ctx_st;

namespace tarnel {

class ErrorMqtt : public std::runtime_error {
 public:
  explicit ErrorMqtt(const std::string& texto) : std::runtime_error(texto), motivo_(texto) {}
  // "{que}: {motivo}", the reason kept apart for the window's short line.
  ErrorMqtt(const std::string& que, const std::string& motivo, bool version_no_admitida = false)
      : std::runtime_error(que + ": " + motivo), motivo_(motivo), version_no_admitida_(version_no_admitida) {}
  const std::string& motivo() const { return motivo_; }
  // The broker does not speak the protocol version asked for.
  bool version_no_admitida() const { return version_no_admitida_; }

 private:
  std::string motivo_;
  bool version_no_admitida_ = false;
};

struct UltimaVoluntad {
  std::string tema;
  std::string carga;
  // Carried as a user property (MQTT 5), as on `publicar`.
  std::optional<std::string> sesion;
};

// What the connection reports, from inside `atender` (or `conectar`).
struct RetornosCliente {
  // A QoS 1 message the broker acknowledged as taken.
  std::function<void(int mid)> confirmado;
  // A QoS 1 message the broker refused in its acknowledgement (MQTT 5): not delivered.
  std::function<void(int mid, const std::string& motivo)> rechazado;
  // A message of a subscription, with the session property it carried, if any.
  std::function<void(const std::string& tema, std::string_view carga, const std::optional<std::string>& sesion)>
      recibido;
};

class ClienteMqtt {
 public:
  // The user property that names the installation a message comes from.
  static constexpr const char* PROPIEDAD_SESION = "tarnel-sesion";

  // Throws ErrorMqtt when TLS cannot be prepared (a CA file that cannot be
  // read or holds no PEM certificate).
  ClienteMqtt(const AjustesMqtt& ajustes, const std::string& id_cliente, RetornosCliente retornos, bool mqtt5 = true);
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
  int publicar(const std::string& tema, std::string_view carga, int qos, bool retenido,
               const std::optional<std::string>& sesion = std::nullopt);
  // QoS 0; what arrives goes to `recibido`.
  void suscribir(const std::string& tema);
  // Reads and writes what is due, waiting up to `espera_ms` for the socket.
  // False once the connection is lost (`motivo_perdida` says why).
  bool atender(int espera_ms);
  // A clean close (no last will); waits up to `espera_ms` for what is queued.
  void desconectar(int espera_ms);
  bool conectado() const { return conectado_; }

  bool mqtt5() const { return mqtt5_; }
  // The largest packet the broker takes, as its CONNACK says (MQTT 5).
  std::optional<std::size_t> maximo_paquete() const { return maximo_paquete_; }
  // Why the connection was lost, in Spanish.
  const std::string& motivo_perdida() const { return motivo_perdida_; }
  // The reason code of the broker's DISCONNECT (MQTT 5), if it sent one.
  std::optional<int> motivo_desconexion() const { return motivo_desconexion_; }

  // "{servidor}:{puerto}".
  std::string destino() const;
  // The bytes of a QoS 1 PUBLISH of `carga` on `tema` without properties but
  // the session's, as the broker's size limit counts them.
  std::size_t tamano_publicacion(const std::string& tema, std::size_t carga, bool con_sesion) const;

 private:
  static void al_conectar(mosquitto* m, void* yo, int rc, int flags, const mqtt5__property* propiedades);
  static void al_publicar(mosquitto* m, void* yo, int mid, int motivo, const mqtt5__property* propiedades);
  static void al_desconectar(mosquitto* m, void* yo, int rc, const mqtt5__property* propiedades);
  static void al_recibir(mosquitto* m, void* yo, const mosquitto_message* mensaje, const mqtt5__property* propiedades);
  static int al_verificar(int correcto, x509_store_ctx_st* contexto);
  void preparar_tls();
  std::string motivo_de(int rc, int numero_errno) const;

  AjustesMqtt ajustes_;
  RetornosCliente retornos_;
  bool mqtt5_;
  mosquitto* mosq_ = nullptr;
  ssl_ctx_st* tls_ = nullptr;
  // The first failure of the certificate's check (X509_V_ERR_*), 0: none.
  long error_verificacion_ = 0;
  bool conectado_ = false;
  std::optional<int> respuesta_conexion_;
  std::optional<std::size_t> maximo_paquete_;
  std::optional<int> motivo_desconexion_;
  std::string motivo_perdida_;
};

// Connects once with these settings and closes again: "Conectado a
// {servidor}:{puerto}", or throws ErrorMqtt with the reason.
std::string probar_conexion(const AjustesMqtt& ajustes, int espera_ms);

}  // namespace tarnel

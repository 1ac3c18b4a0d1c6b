/*
 * Wraps one libmosquitto client whose network work happens only while its owner calls in. The
 * constructor prepares credentials and TLS, conectar() turns the loop until the broker answers,
 * and from then on atender() sends, receives and runs the callbacks on the calling thread. The
 * static callbacks get the object back through the user pointer and leave their results in its
 * fields, which the calling method reads after the loop returns. A failed publish or loop clears
 * the connected flag, and the owner is expected to connect again.
 */
#include "publish/ClienteMqtt.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace tarnel {

namespace {

constexpr int KEEPALIVE_S = 30;

void iniciar_biblioteca() {
  // The library's initialisation is global to the process; call_once also covers two clients built
  // at the same time on different threads.
  static std::once_flag una_vez;
  std::call_once(una_vez, [] { mosquitto_lib_init(); });
}

std::string texto_conexion_rechazada(int rc) {
  switch (rc) {
    case CONNACK_REFUSED_BAD_USERNAME_PASSWORD:
      return "usuario o contraseña incorrectos";
    case CONNACK_REFUSED_NOT_AUTHORIZED:
      // What mosquitto answers to a wrong password too.
      return "usuario o contraseña incorrectos (no autorizado)";
    case CONNACK_REFUSED_IDENTIFIER_REJECTED:
      return "identificador de cliente rechazado";
    case CONNACK_REFUSED_SERVER_UNAVAILABLE:
      return "servidor no disponible";
    case CONNACK_REFUSED_PROTOCOL_VERSION:
      return "versión de MQTT no admitida";
    default:
      return "conexión rechazada (código " + std::to_string(rc) + ")";
  }
}

}  // namespace

ClienteMqtt::ClienteMqtt(const AjustesMqtt& ajustes, const std::string& id_cliente, Confirmado confirmado)
    : ajustes_(ajustes), confirmado_(std::move(confirmado)) {
  iniciar_biblioteca();
  // The callbacks receive this pointer back, so the object must stay at one address, which is why
  // copying is deleted. The true asks for a clean session: the broker keeps no state for this
  // client between connections.
  mosq_ = mosquitto_new(id_cliente.c_str(), true, this);
  if (mosq_ == nullptr) {
    throw ErrorMqtt("No se pudo crear el cliente MQTT");
  }
  mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  mosquitto_connect_callback_set(mosq_, &ClienteMqtt::al_conectar);
  mosquitto_publish_callback_set(mosq_, &ClienteMqtt::al_publicar);
  mosquitto_disconnect_callback_set(mosq_, &ClienteMqtt::al_desconectar);
  // The caller keeps its own window of messages in flight.
  mosquitto_max_inflight_messages_set(mosq_, 0);
  if (!ajustes_.usuario.empty()) {
    mosquitto_username_pw_set(mosq_, ajustes_.usuario.c_str(),
                              ajustes_.contrasena.empty() ? nullptr : ajustes_.contrasena.c_str());
  }
  if (ajustes_.tls) {
    int rc = MOSQ_ERR_SUCCESS;
    if (ajustes_.ca.empty()) {
      rc = mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    } else {
      rc = mosquitto_tls_set(mosq_, ajustes_.ca.c_str(), nullptr, nullptr, nullptr, nullptr);
    }
    if (rc == MOSQ_ERR_SUCCESS) {
      // The 1 makes a verified server certificate mandatory, whichever CA source was chosen above.
      rc = mosquitto_tls_opts_set(mosq_, 1, nullptr, nullptr);
    }
    if (rc != MOSQ_ERR_SUCCESS) {
      // A destructor does not run when its constructor throws, so the handle has to be released
      // here.
      mosquitto_destroy(mosq_);
      throw ErrorMqtt("No se pudo preparar TLS para " + destino() + ": revise el fichero CA \"" + ajustes_.ca + "\"");
    }
  }
}

ClienteMqtt::~ClienteMqtt() { mosquitto_destroy(mosq_); }

std::string ClienteMqtt::destino() const { return ajustes_.servidor + ":" + std::to_string(ajustes_.puerto); }

std::string ClienteMqtt::texto_error(int rc) const {
  std::string motivo;
  if (rc == MOSQ_ERR_TLS) {
    motivo = "el certificado del servidor no es de confianza o la conexión segura falló";
  } else if (rc == MOSQ_ERR_ERRNO) {
    // errno still describes the failed call only while nothing else has run, so it is read before
    // the rest of the message is built.
    motivo = errno == ECONNREFUSED ? std::string("conexión rechazada") : std::string(std::strerror(errno));
  } else if (rc == MOSQ_ERR_EAI) {
    motivo = "no se encuentra el servidor";
  } else if (rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_NO_CONN) {
    motivo = "conexión perdida";
  } else {
    motivo = mosquitto_strerror(rc);
  }
  return "No se pudo conectar con " + destino() + ": " + motivo;
}

void ClienteMqtt::conectar(const std::optional<UltimaVoluntad>& voluntad, int espera_ms,
                           const std::function<bool()>& cancelado) {
  conectado_ = false;
  respuesta_conexion_.reset();
  // The will travels inside the connect packet, so it has to be set before connecting. It is
  // retained, so clients that subscribe later see it too.
  if (voluntad) {
    mosquitto_will_set(mosq_, voluntad->tema.c_str(), static_cast<int>(voluntad->carga.size()), voluntad->carga.data(),
                       1, true);
  }
  // The socket's connect does not block: a host that drops the handshake is
  // waited for below, where a stop is seen.
  int rc = mosquitto_connect_async(mosq_, ajustes_.servidor.c_str(), ajustes_.puerto, KEEPALIVE_S);
  if (rc != MOSQ_ERR_SUCCESS) {
    throw ErrorMqtt(texto_error(rc));
  }
  const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(espera_ms);
  while (!respuesta_conexion_) {
    if (cancelado && cancelado()) {
      throw ErrorMqtt("Conexión con " + destino() + " cancelada");
    }
    // Turns of about 50 ms bound how late a cancellation or the deadline is noticed.
    rc = mosquitto_loop(mosq_, 50, 1);
    // A refusal can make the loop fail just after al_conectar stored the broker's code. The code
    // wins, because it tells the reason.
    if (rc != MOSQ_ERR_SUCCESS && !respuesta_conexion_) {
      throw ErrorMqtt(texto_error(rc));
    }
    if (std::chrono::steady_clock::now() > fin && !respuesta_conexion_) {
      throw ErrorMqtt("No se pudo conectar con " + destino() + ": el servidor no responde");
    }
  }
  if (*respuesta_conexion_ != 0) {
    throw ErrorMqtt("No se pudo conectar con " + destino() + ": " + texto_conexion_rechazada(*respuesta_conexion_));
  }
  conectado_ = true;
}

int ClienteMqtt::publicar(const std::string& tema, std::string_view carga, int qos, bool retenido) {
  int mid = 0;
  const int rc = mosquitto_publish(mosq_, &mid, tema.c_str(), static_cast<int>(carga.size()),
                                   carga.empty() ? nullptr : carga.data(), qos, retenido);
  if (rc != MOSQ_ERR_SUCCESS) {
    // Cleared before throwing, so that the owner opens a new connection instead of publishing
    // again on this one.
    conectado_ = false;
    throw ErrorMqtt("No se pudo publicar en " + destino() + ": " + mosquitto_strerror(rc));
  }
  return mid;
}

bool ClienteMqtt::atender(int espera_ms) {
  if (!conectado_) {
    return false;
  }
  const int rc = mosquitto_loop(mosq_, espera_ms, 1);
  if (rc != MOSQ_ERR_SUCCESS) {
    conectado_ = false;
  }
  // al_desconectar may have run inside the loop, so the flag is returned and not just the loop's
  // own result.
  return conectado_;
}

void ClienteMqtt::desconectar(int espera_ms) {
  if (!conectado_) {
    return;
  }
  const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(espera_ms);
  // This waits for queued bytes to leave the socket, not for acknowledgements.
  while (mosquitto_want_write(mosq_) && std::chrono::steady_clock::now() < fin) {
    if (mosquitto_loop(mosq_, 10, 1) != MOSQ_ERR_SUCCESS) {
      break;
    }
  }
  mosquitto_disconnect(mosq_);
  mosquitto_loop(mosq_, 10, 1);
  conectado_ = false;
}

void ClienteMqtt::al_conectar(mosquitto* /*m*/, void* yo, int rc) {
  static_cast<ClienteMqtt*>(yo)->respuesta_conexion_ = rc;
}

void ClienteMqtt::al_publicar(mosquitto* /*m*/, void* yo, int mid) {
  auto* cliente = static_cast<ClienteMqtt*>(yo);
  if (cliente->confirmado_) {
    cliente->confirmado_(mid);
  }
}

void ClienteMqtt::al_desconectar(mosquitto* /*m*/, void* yo, int /*rc*/) {
  static_cast<ClienteMqtt*>(yo)->conectado_ = false;
}

std::string probar_conexion(const AjustesMqtt& ajustes, int espera_ms) {
  // The id differs from the publisher's because a broker drops the earlier client when a second
  // one connects under the same id. The empty callback is allowed: al_publicar checks for it.
  ClienteMqtt cliente(ajustes, "tarnel-prueba-" + ajustes.instancia, {});
  cliente.conectar(std::nullopt, espera_ms);
  cliente.desconectar(espera_ms);
  return "Conectado a " + cliente.destino();
}

}  // namespace tarnel

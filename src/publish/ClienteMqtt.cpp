/*
 * Wraps one libmosquitto client as a blocking connection driven by its caller. Nothing runs in the
 * background: the network moves, and the callbacks fire, while conectar, atender or desconectar
 * turn mosquitto_loop. The callbacks leave their findings in members (the broker's answer, the
 * reason of a disconnect, the first certificate error), which conectar waits on and motivo_de
 * turns into text. conectar must succeed before atender does anything; once a call fails, the
 * connection counts as lost and conectar has to be called again.
 */
#include "publish/ClienteMqtt.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>

#include "foundations/lectura_fichero.h"
#include "publish/textos_mqtt.h"

namespace tarnel {

namespace {

constexpr int KEEPALIVE_S = 30;

// mosquitto_lib_init must run before any other libmosquitto call and is not meant for concurrent
// callers, hence the once_flag.
void iniciar_biblioteca() {
  static std::once_flag una_vez;
  std::call_once(una_vez, [] { mosquitto_lib_init(); });
}

// The bytes of MQTT's variable-length integer.
std::size_t tamano_entero_variable(std::size_t n) {
  std::size_t bytes = 1;
  for (; n >= 128; n /= 128) {
    ++bytes;
  }
  return bytes;
}

// The session as a user property; null without one (or with MQTT 3.1.1, where it is left out).
struct Propiedades {
  mosquitto_property* lista = nullptr;
  Propiedades(const std::optional<std::string>& sesion, bool mqtt5) {
    if (sesion && mqtt5) {
      mosquitto_property_add_string_pair(&lista, MQTT_PROP_USER_PROPERTY, ClienteMqtt::PROPIEDAD_SESION,
                                         sesion->c_str());
    }
  }
  ~Propiedades() { mosquitto_property_free_all(&lista); }
  Propiedades(const Propiedades&) = delete;
  Propiedades& operator=(const Propiedades&) = delete;
};

}  // namespace

// The library keeps `this` and hands it to each callback, so the object must stay at one address
// for its whole life.
ClienteMqtt::ClienteMqtt(const AjustesMqtt& ajustes, const std::string& id_cliente, RetornosCliente retornos,
                         bool mqtt5)
    : ajustes_(ajustes), retornos_(std::move(retornos)), mqtt5_(mqtt5) {
  iniciar_biblioteca();
  mosq_ = mosquitto_new(id_cliente.c_str(), true, this);
  if (mosq_ == nullptr) {
    throw ErrorMqtt("No se pudo crear el cliente MQTT");
  }
  // The version is fixed here for the client's life; trying the other one takes a new client.
  mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, mqtt5_ ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
  mosquitto_connect_v5_callback_set(mosq_, &ClienteMqtt::al_conectar);
  mosquitto_publish_v5_callback_set(mosq_, &ClienteMqtt::al_publicar);
  mosquitto_disconnect_v5_callback_set(mosq_, &ClienteMqtt::al_desconectar);
  mosquitto_message_v5_callback_set(mosq_, &ClienteMqtt::al_recibir);
  // The caller keeps its own window of messages in flight.
  mosquitto_max_inflight_messages_set(mosq_, 0);
  if (!ajustes_.usuario.empty()) {
    // A null password means the field is not sent, which differs from sending an empty one. With
    // no user, neither is set.
    mosquitto_username_pw_set(mosq_, ajustes_.usuario.c_str(),
                              ajustes_.contrasena.empty() ? nullptr : ajustes_.contrasena.c_str());
  }
  if (ajustes_.tls) {
    try {
      preparar_tls();
    } catch (...) {
      // The destructor does not run when the constructor throws, so the client and the context are
      // released here.
      mosquitto_destroy(mosq_);
      SSL_CTX_free(tls_);
      throw;
    }
  }
}

ClienteMqtt::~ClienteMqtt() {
  mosquitto_destroy(mosq_);
  // libmosquitto holds a reference of its own while it uses the context.
  SSL_CTX_free(tls_);
}

// Builds the TLS context by hand so that al_verificar can report why a certificate was refused.
// `fallo` always throws, so the steps after a call to it can count on success.
void ClienteMqtt::preparar_tls() {
  const auto fallo = [this](const std::string& motivo) {
    throw ErrorMqtt("No se pudo conectar con " + destino(), motivo);
  };
  tls_ = SSL_CTX_new(TLS_client_method());
  if (tls_ == nullptr) {
    fallo("no se pudo preparar la conexión segura (TLS)");
  }
  SSL_CTX_set_min_proto_version(tls_, TLS1_2_VERSION);
  if (ajustes_.ca.empty()) {
    SSL_CTX_set_default_verify_paths(tls_);
  } else {
    std::optional<std::string> bytes;
    try {
      // The file is read first only to tell one that cannot be read from one that is not PEM;
      // OpenSSL then loads it again by its path. An exception and an empty result count the same.
      bytes = leer_fichero(ajustes_.ca);
    } catch (const std::exception&) {
      bytes.reset();
    }
    if (!bytes) {
      fallo("no se puede leer el fichero CA «" + ajustes_.ca + "»");
    }
    if (bytes->find("-----BEGIN CERTIFICATE-----") == std::string::npos ||
        SSL_CTX_load_verify_locations(tls_, ajustes_.ca.c_str(), nullptr) != 1) {
      fallo("el fichero CA «" + ajustes_.ca + "» no es un certificado PEM");
    }
  }
  // al_verificar is a plain function called by OpenSSL; this is how it finds its client again.
  SSL_CTX_set_app_data(tls_, this);
  SSL_CTX_set_verify(tls_, SSL_VERIFY_PEER, &ClienteMqtt::al_verificar);
  // The certificate must name the host as typed: an address or a name.
  X509_VERIFY_PARAM* parametros = SSL_CTX_get0_param(tls_);
  if (X509_VERIFY_PARAM_set1_ip_asc(parametros, ajustes_.servidor.c_str()) != 1) {
    X509_VERIFY_PARAM_set_hostflags(parametros, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    X509_VERIFY_PARAM_set1_host(parametros, ajustes_.servidor.c_str(), 0);
  }
  mosquitto_void_option(mosq_, MOSQ_OPT_SSL_CTX, tls_);
  // Keeps libmosquitto from laying its own TLS defaults over the context prepared above.
  mosquitto_int_option(mosq_, MOSQ_OPT_SSL_CTX_WITH_DEFAULTS, 0);
}

// Called by OpenSSL during the handshake for the certificates of the chain. It notes the first
// error and returns the verdict as it came, so it never accepts what OpenSSL refused.
int ClienteMqtt::al_verificar(int correcto, x509_store_ctx_st* contexto) {
  if (correcto == 0) {
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(contexto, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* yo = ssl != nullptr ? static_cast<ClienteMqtt*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl))) : nullptr;
    if (yo != nullptr && yo->error_verificacion_ == 0) {
      yo->error_verificacion_ = X509_STORE_CTX_get_error(contexto);
    }
  }
  return correcto;
}

std::string ClienteMqtt::destino() const { return ajustes_.servidor + ":" + std::to_string(ajustes_.puerto); }

// Bytes of the whole PUBLISH packet: the fixed header with its variable length, the topic with a
// two-byte length, two bytes of packet identifier, the properties in MQTT 5, and the payload. A
// topic of 10 bytes with 100 of payload and no session gives 115 after the header, 117 in all; in
// MQTT 3.1.1 there is no property length and it is 116.
std::size_t ClienteMqtt::tamano_publicacion(const std::string& tema, std::size_t carga, bool con_sesion) const {
  std::size_t propiedades = 0;
  if (con_sesion && mqtt5_) {
    // Identifier, then name and value with their lengths; the session is ASCII hex.
    propiedades = 1 + 2 + std::char_traits<char>::length(PROPIEDAD_SESION) + 2 + 32;
  }
  const std::size_t resto =
      2 + tema.size() + 2 + (mqtt5_ ? tamano_entero_variable(propiedades) + propiedades : 0) + carga;
  return 1 + tamano_entero_variable(resto) + resto;
}

// The most precise cause wins: the certificate error, then the code the broker gave in its
// DISCONNECT, and last the library's own result, where errno matters.
std::string ClienteMqtt::motivo_de(int rc, int numero_errno) const {
  if ((rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE) && error_verificacion_ != 0) {
    return texto_verificacion_certificado(error_verificacion_, ajustes_.servidor);
  }
  if (motivo_desconexion_) {
    return texto_codigo_motivo(*motivo_desconexion_);
  }
  return texto_error_mosquitto(rc, numero_errno);
}

void ClienteMqtt::conectar(const std::optional<UltimaVoluntad>& voluntad, int espera_ms,
                           const std::function<bool()>& cancelado) {
  // What an earlier attempt left would otherwise end the wait at once or explain this failure with
  // an old reason.
  conectado_ = false;
  respuesta_conexion_.reset();
  motivo_desconexion_.reset();
  error_verificacion_ = 0;
  if (voluntad) {
    Propiedades propiedades(voluntad->sesion, mqtt5_);
    // The will travels in the CONNECT packet, so it is set before connecting. It goes with QoS 1
    // and retained. On success the library owns the properties; on failure they are still freed
    // here.
    if (mosquitto_will_set_v5(mosq_, voluntad->tema.c_str(), static_cast<int>(voluntad->carga.size()),
                              voluntad->carga.data(), 1, true, propiedades.lista) == MOSQ_ERR_SUCCESS) {
      propiedades.lista = nullptr;  // the library's now
    }
  }
  // The socket's connect does not block: a host that drops the handshake is
  // waited for below, where a stop is seen.
  errno = 0;
  int rc = mosquitto_connect_async(mosq_, ajustes_.servidor.c_str(), ajustes_.puerto, KEEPALIVE_S);
  if (rc != MOSQ_ERR_SUCCESS) {
    throw ErrorMqtt("No se pudo conectar con " + destino(), motivo_de(rc, errno),
                    mqtt5_ && (rc == MOSQ_ERR_PROTOCOL || rc == MOSQ_ERR_MALFORMED_PACKET));
  }
  const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(espera_ms);
  // al_conectar fills the answer from inside mosquitto_loop. Each turn waits at most about 50 ms
  // for the network, which bounds how late a cancellation or the deadline is noticed.
  while (!respuesta_conexion_) {
    if (cancelado && cancelado()) {
      throw ErrorMqtt("Conexión con " + destino() + " cancelada", "cancelada");
    }
    errno = 0;
    rc = mosquitto_loop(mosq_, 50, 1);
    // The loop can fail in the same turn that brought the broker's answer; the answer then says
    // more than the loop's result and is dealt with below.
    if (rc != MOSQ_ERR_SUCCESS && !respuesta_conexion_) {
      // A broker of MQTT 3.1.1 answers 5 with a CONNACK that does not parse as one.
      throw ErrorMqtt("No se pudo conectar con " + destino(), motivo_de(rc, errno),
                    mqtt5_ && (rc == MOSQ_ERR_PROTOCOL || rc == MOSQ_ERR_MALFORMED_PACKET));
    }
    if (std::chrono::steady_clock::now() > fin && !respuesta_conexion_) {
      throw ErrorMqtt("No se pudo conectar con " + destino(), "el servidor no responde");
    }
  }
  if (*respuesta_conexion_ != 0) {
    const int codigo = *respuesta_conexion_;
    // A refusal over the version is flagged in the exception, so that probar_conexion can tell it
    // from a wrong password or an unknown host.
    const bool version = mqtt5_ ? codigo == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION
                                : codigo == CONNACK_REFUSED_PROTOCOL_VERSION;
    throw ErrorMqtt("No se pudo conectar con " + destino(), texto_conexion_rechazada(codigo, mqtt5_), version);
  }
  conectado_ = true;
  motivo_perdida_.clear();
}

// Queues or sends the message and returns its identifier, the one later given to `confirmado` or
// `rechazado`; returning does not mean the broker has it. An empty payload goes as null, and a
// retained one clears what the broker kept for the topic. Unlike the will, the properties stay
// ours and are freed on return.
int ClienteMqtt::publicar(const std::string& tema, std::string_view carga, int qos, bool retenido,
                          const std::optional<std::string>& sesion) {
  int mid = 0;
  const Propiedades propiedades(sesion, mqtt5_);
  const int rc = mosquitto_publish_v5(mosq_, &mid, tema.c_str(), static_cast<int>(carga.size()),
                                      carga.empty() ? nullptr : carga.data(), qos, retenido, propiedades.lista);
  if (rc != MOSQ_ERR_SUCCESS) {
    // Any failure counts as a lost connection, so atender returns false from here on and
    // desconectar does nothing.
    conectado_ = false;
    motivo_perdida_ = motivo_de(rc, errno);
    throw ErrorMqtt("No se pudo publicar en " + destino(), motivo_perdida_);
  }
  return mid;
}

// Asks for QoS 0 and returns without waiting for the broker's answer to the subscription.
void ClienteMqtt::suscribir(const std::string& tema) {
  const int rc = mosquitto_subscribe_v5(mosq_, nullptr, tema.c_str(), 0, 0, nullptr);
  if (rc != MOSQ_ERR_SUCCESS) {
    conectado_ = false;
    motivo_perdida_ = motivo_de(rc, errno);
    throw ErrorMqtt("No se pudo suscribir en " + destino(), motivo_perdida_);
  }
}

// One turn of the network, waiting up to `espera_ms` for traffic. The confirmations and messages
// reach the caller's functions before it returns, on the same thread.
bool ClienteMqtt::atender(int espera_ms) {
  if (!conectado_) {
    return false;
  }
  errno = 0;
  const int rc = mosquitto_loop(mosq_, espera_ms, 1);
  if (rc != MOSQ_ERR_SUCCESS) {
    conectado_ = false;
    motivo_perdida_ = motivo_de(rc, errno);
  }
  // Not simply true: al_desconectar may have cleared it during the turn.
  return conectado_;
}

// Gives queued output up to `espera_ms` to leave, but does not wait for confirmations still due.
// The DISCONNECT then tells the broker the close is intended, so it does not publish the will.
void ClienteMqtt::desconectar(int espera_ms) {
  if (!conectado_) {
    return;
  }
  const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(espera_ms);
  while (mosquitto_want_write(mosq_) && std::chrono::steady_clock::now() < fin) {
    if (mosquitto_loop(mosq_, 10, 1) != MOSQ_ERR_SUCCESS) {
      break;
    }
  }
  mosquitto_disconnect(mosq_);
  // One more turn, to let the DISCONNECT go out.
  mosquitto_loop(mosq_, 10, 1);
  conectado_ = false;
}

void ClienteMqtt::al_conectar(mosquitto* /*m*/, void* yo, int rc, int /*flags*/,
                              const mqtt5__property* propiedades) {
  auto* cliente = static_cast<ClienteMqtt*>(yo);
  cliente->respuesta_conexion_ = rc;
  std::uint32_t maximo = 0;
  // A broker without a limit omits the property, and the member keeps its value.
  if (mosquitto_property_read_int32(propiedades, MQTT_PROP_MAXIMUM_PACKET_SIZE, &maximo, false) != nullptr) {
    cliente->maximo_paquete_ = maximo;
  }
}

void ClienteMqtt::al_publicar(mosquitto* /*m*/, void* yo, int mid, int motivo, const mqtt5__property* /*props*/) {
  const auto* cliente = static_cast<ClienteMqtt*>(yo);
  // Codes from 128 up are failures. Lower ones are successes, such as 16, no matching subscribers,
  // which counts as confirmed.
  if (motivo >= MQTT_RC_UNSPECIFIED) {
    if (cliente->retornos_.rechazado) {
      cliente->retornos_.rechazado(mid, texto_codigo_motivo(motivo));
    }
  } else if (cliente->retornos_.confirmado) {
    cliente->retornos_.confirmado(mid);
  }
}

void ClienteMqtt::al_desconectar(mosquitto* /*m*/, void* yo, int rc, const mqtt5__property* /*props*/) {
  auto* cliente = static_cast<ClienteMqtt*>(yo);
  cliente->conectado_ = false;
  // A reason code of the broker's DISCONNECT, not one of libmosquitto's own results.
  if (rc >= MQTT_RC_UNSPECIFIED) {
    cliente->motivo_desconexion_ = rc;
  }
}

void ClienteMqtt::al_recibir(mosquitto* /*m*/, void* yo, const mosquitto_message* mensaje,
                             const mqtt5__property* propiedades) {
  const auto* cliente = static_cast<ClienteMqtt*>(yo);
  if (!cliente->retornos_.recibido || mensaje == nullptr || mensaje->topic == nullptr) {
    return;
  }
  std::optional<std::string> sesion;
  bool siguiente = false;
  // The first search looks at the head of the list; later ones skip the property already found, or
  // the loop would never end. If the session comes twice, the last one stays.
  for (const mosquitto_property* p = propiedades; p != nullptr; siguiente = true) {
    char* nombre = nullptr;
    char* valor = nullptr;
    p = mosquitto_property_read_string_pair(p, MQTT_PROP_USER_PROPERTY, &nombre, &valor, siguiente);
    if (p != nullptr && nombre != nullptr && valor != nullptr && std::string_view(nombre) == PROPIEDAD_SESION) {
      sesion = valor;
    }
    std::free(nombre);  // NOLINT(cppcoreguidelines-no-malloc): allocated by libmosquitto
    std::free(valor);  // NOLINT(cppcoreguidelines-no-malloc)
  }
  // A view into the library's message, valid only during the callback: a receiver that keeps the
  // payload must copy it.
  const std::string_view carga(static_cast<const char*>(mensaje->payload),
                               static_cast<std::size_t>(mensaje->payloadlen > 0 ? mensaje->payloadlen : 0));
  cliente->retornos_.recibido(mensaje->topic, carga, sesion);
}

// Connects and leaves at once, first with MQTT 5 and, only if the version was the obstacle, again
// with 3.1.1. Any other error is passed on, since a second attempt would fail for the same cause.
// Each attempt has its own `espera_ms`.
std::string probar_conexion(const AjustesMqtt& ajustes, int espera_ms) {
  const auto intentar = [&](bool mqtt5) {
    // A broker closes an older connection that has the same client identifier, so this one must
    // differ from that of any client in service.
    ClienteMqtt cliente(ajustes, "tarnel-prueba-" + ajustes.instancia, {}, mqtt5);
    cliente.conectar(std::nullopt, espera_ms);
    cliente.desconectar(espera_ms);
    return "Conectado a " + cliente.destino();
  };
  try {
    return intentar(true);
  } catch (const ErrorMqtt& e) {
    if (!e.version_no_admitida()) {
      throw;
    }
    return intentar(false);
  }
}

}  // namespace tarnel

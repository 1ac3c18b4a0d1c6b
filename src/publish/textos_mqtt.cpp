/*
 * Turns numeric results from the system, libmosquitto, the MQTT protocol and OpenSSL into short
 * Spanish phrases for people to read. The number ranges overlap, so the caller must pick the
 * function by where a code came from: 5 is a refused connection as a mosquitto result, but "not
 * authorized" as an MQTT 3.1.1 connection answer. Two functions hand some codes on to another one
 * here, and codes without a phrase of their own keep their number in the text. Nothing is stored
 * between calls.
 */
#include "publish/textos_mqtt.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <openssl/x509_vfy.h>

#include <cerrno>

namespace tarnel {

namespace {

// Keeps the number visible so that an unlisted code can still be looked up: "error de MQTT" with
// 99 gives "error de MQTT (código 99)". `long` takes both the int codes and OpenSSL's long ones.
std::string con_codigo(const char* texto, long codigo) { return std::string(texto) + " (código " + std::to_string(codigo) + ")"; }

}  // namespace

// Takes the number as an argument instead of reading `errno`, which later calls may overwrite; the
// caller has to save it right after the failure.
std::string texto_errno(int numero) {
  switch (numero) {
    case ECONNREFUSED:
      return "conexión rechazada";
    case ECONNRESET:
      return "el servidor cortó la conexión";
    case EPIPE:
      return "la conexión se cortó mientras se enviaba";
    case ECONNABORTED:
      return "la conexión se interrumpió";
    case ETIMEDOUT:
      return "el servidor no respondió a tiempo";
    case EHOSTUNREACH:
      return "no se llega al servidor";
    case ENETUNREACH:
      return "no hay red hasta el servidor";
    case ENETDOWN:
      return "la red no está disponible";
    case EADDRNOTAVAIL:
      return "la dirección del servidor no está disponible";
    case EACCES:
    case EPERM:
      return "el sistema no permite la conexión";
    case EMFILE:
    case ENFILE:
      return "el sistema no tiene más conexiones libres";
    case ENOMEM:
    case ENOBUFS:
      return "no hay memoria para la conexión";
    case EINTR:
      return "la operación se interrumpió";
    // Zero means that no system reason was recorded, so the text says only that the connection
    // failed and shows no code.
    case 0:
      return "la conexión falló";
    default:
      return con_codigo("error del sistema", numero);
  }
}

// `numero_errno` counts only when `rc` is MOSQ_ERR_ERRNO and is ignored otherwise: that result
// with ECONNREFUSED gives "conexión rechazada", while MOSQ_ERR_NOMEM gives "no hay memoria"
// whatever the second argument holds.
std::string texto_error_mosquitto(int rc, int numero_errno) {
  switch (rc) {
    case MOSQ_ERR_SUCCESS:
      return "correcto";
    case MOSQ_ERR_NOMEM:
      return "no hay memoria";
    case MOSQ_ERR_PROTOCOL:
      return "error del protocolo MQTT";
    case MOSQ_ERR_INVAL:
      return "parámetros no válidos";
    case MOSQ_ERR_NO_CONN:
      return "no hay conexión con el servidor";
    case MOSQ_ERR_CONN_REFUSED:
      return "el servidor rechazó la conexión";
    case MOSQ_ERR_NOT_FOUND:
      return "no encontrado";
    case MOSQ_ERR_CONN_LOST:
      return "el servidor cerró la conexión";
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE:
      return "la conexión segura (TLS) falló";
    case MOSQ_ERR_PAYLOAD_SIZE:
    case MOSQ_ERR_OVERSIZE_PACKET:
      return "el mensaje es mayor de lo que admite el servidor";
    case MOSQ_ERR_NOT_SUPPORTED:
      return "no admitido";
    case MOSQ_ERR_AUTH:
      return "la autenticación falló";
    case MOSQ_ERR_ACL_DENIED:
      return "acceso denegado";
    case MOSQ_ERR_ERRNO:
      return texto_errno(numero_errno);
    // Both mean that the server's name could not be resolved, before any connection was tried.
    case MOSQ_ERR_EAI:
    case MOSQ_ERR_LOOKUP:
      return "no se encuentra el servidor";
    case MOSQ_ERR_PROXY:
      return "el proxy falló";
    case MOSQ_ERR_MALFORMED_UTF8:
      return "texto UTF-8 mal formado";
    case MOSQ_ERR_KEEPALIVE:
      return "el servidor dejó de responder";
    case MOSQ_ERR_MALFORMED_PACKET:
      return "paquete MQTT mal formado";
    case MOSQ_ERR_DUPLICATE_PROPERTY:
      return "propiedad MQTT repetida";
    // The code says only that the requested QoS is not supported; the text names QoS 1, so it
    // holds only while messages go out with that level. texto_codigo_motivo has the same wording.
    case MOSQ_ERR_QOS_NOT_SUPPORTED:
      return "el servidor no admite QoS 1";
    case MOSQ_ERR_OCSP:
      return "la comprobación OCSP del certificado falló";
    case MOSQ_ERR_TIMEOUT:
      return "se agotó el tiempo de espera";
    case MOSQ_ERR_RETAIN_NOT_SUPPORTED:
      return "el servidor no admite mensajes retenidos";
    case MOSQ_ERR_ADMINISTRATIVE_ACTION:
      return "el administrador del servidor cortó la conexión";
    default:
      return con_codigo("error de MQTT", rc);
  }
}

// For MQTT 5 reason codes, where values from 128 up are failures and lower ones are not. A code
// without a case keeps its number: 24 gives "motivo desconocido (código 24)".
std::string texto_codigo_motivo(int codigo) {
  switch (codigo) {
    case MQTT_RC_SUCCESS:
      return "correcto";
    // Not a failure: the broker accepted the message, but nobody was subscribed to its topic.
    case MQTT_RC_NO_MATCHING_SUBSCRIBERS:
      return "sin suscriptores";
    case MQTT_RC_UNSPECIFIED:
      return "error sin especificar";
    case MQTT_RC_MALFORMED_PACKET:
      return "paquete mal formado";
    case MQTT_RC_PROTOCOL_ERROR:
      return "error de protocolo";
    case MQTT_RC_IMPLEMENTATION_SPECIFIC:
      return "error propio del servidor";
    case MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION:
      return "versión de MQTT no admitida";
    case MQTT_RC_CLIENTID_NOT_VALID:
      return "identificador de cliente rechazado";
    case MQTT_RC_BAD_USERNAME_OR_PASSWORD:
      return "usuario o contraseña incorrectos";
    case MQTT_RC_NOT_AUTHORIZED:
      return "no autorizado";
    case MQTT_RC_SERVER_UNAVAILABLE:
      return "servidor no disponible";
    case MQTT_RC_SERVER_BUSY:
      return "servidor ocupado";
    case MQTT_RC_BANNED:
      return "este cliente está vetado en el servidor";
    case MQTT_RC_SERVER_SHUTTING_DOWN:
      return "el servidor se está cerrando";
    case MQTT_RC_BAD_AUTHENTICATION_METHOD:
      return "método de autenticación no admitido";
    case MQTT_RC_KEEP_ALIVE_TIMEOUT:
      return "el servidor no recibió señales de vida a tiempo";
    // A broker allows one connection per client identifier and drops the older one when a second
    // arrives, so this points to two programs sharing an identifier.
    case MQTT_RC_SESSION_TAKEN_OVER:
      return "otro cliente con el mismo identificador tomó la sesión";
    case MQTT_RC_TOPIC_FILTER_INVALID:
    case MQTT_RC_TOPIC_NAME_INVALID:
      return "tema no válido";
    case MQTT_RC_PACKET_ID_IN_USE:
    case MQTT_RC_PACKET_ID_NOT_FOUND:
      return "identificador de mensaje no válido";
    case MQTT_RC_RECEIVE_MAXIMUM_EXCEEDED:
      return "demasiados mensajes sin confirmar";
    case MQTT_RC_TOPIC_ALIAS_INVALID:
      return "alias de tema no válido";
    case MQTT_RC_PACKET_TOO_LARGE:
      return "mensaje demasiado grande";
    case MQTT_RC_MESSAGE_RATE_TOO_HIGH:
      return "demasiados mensajes por segundo";
    case MQTT_RC_QUOTA_EXCEEDED:
      return "cuota del servidor superada";
    case MQTT_RC_ADMINISTRATIVE_ACTION:
      return "el administrador del servidor cortó la conexión";
    case MQTT_RC_PAYLOAD_FORMAT_INVALID:
      return "formato del mensaje no válido";
    case MQTT_RC_RETAIN_NOT_SUPPORTED:
      return "el servidor no admite mensajes retenidos";
    case MQTT_RC_QOS_NOT_SUPPORTED:
      return "el servidor no admite QoS 1";
    // One asks for another server for now, the other for good; the text does not tell them apart.
    case MQTT_RC_USE_ANOTHER_SERVER:
    case MQTT_RC_SERVER_MOVED:
      return "el servidor indica que se use otro";
    case MQTT_RC_CONNECTION_RATE_EXCEEDED:
      return "demasiadas conexiones seguidas";
    default:
      return con_codigo("motivo desconocido", codigo);
  }
}

std::string texto_conexion_rechazada(int codigo, bool mqtt5) {
  if (mqtt5) {
    // What mosquitto answers to a wrong password, too.
    return codigo == MQTT_RC_NOT_AUTHORIZED ? std::string("usuario o contraseña incorrectos (no autorizado)")
                                            : texto_codigo_motivo(codigo);
  }
  switch (codigo) {
    case CONNACK_REFUSED_BAD_USERNAME_PASSWORD:
      return "usuario o contraseña incorrectos";
    case CONNACK_REFUSED_NOT_AUTHORIZED:
      return "usuario o contraseña incorrectos (no autorizado)";
    case CONNACK_REFUSED_IDENTIFIER_REJECTED:
      return "identificador de cliente rechazado";
    case CONNACK_REFUSED_SERVER_UNAVAILABLE:
      return "servidor no disponible";
    case CONNACK_REFUSED_PROTOCOL_VERSION:
      return "versión de MQTT no admitida";
    default:
      return con_codigo("conexión rechazada", codigo);
  }
}

// Expects a failed check: the success value 0 has no case and would be reported as an untrusted
// certificate with code 0. `servidor` appears only in the text for a name or address mismatch.
std::string texto_verificacion_certificado(long error, const std::string& servidor) {
  const std::string no_confianza = "el certificado del servidor no es de confianza";
  switch (error) {
    // Does not use the shared opening, because the complaint is about the name: the certificate
    // was issued for another host or address.
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return "el certificado del servidor no es para «" + servidor + "»";
    // The server's own certificate is the self-signed one, so there is no authority to add; the CA
    // file would have to contain that very certificate.
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
      return no_confianza + " (está firmado por sí mismo y el fichero CA no lo incluye)";
    // Here the chain leads to an issuer that was not found or is not trusted, so what the CA file
    // lacks is the authority and not the server's certificate.
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return no_confianza + " (lo firma una autoridad que el fichero CA no incluye)";
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return no_confianza + " (está caducado)";
    // A computer clock that runs behind gives this error even with a good certificate, hence the
    // hint to check the time.
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return no_confianza + " (aún no es válido: revise la hora del equipo)";
    case X509_V_ERR_CERT_REVOKED:
      return no_confianza + " (está revocado)";
    default:
      return con_codigo(no_confianza.c_str(), error);
  }
}

}  // namespace tarnel

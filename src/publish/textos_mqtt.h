#pragma once
// What libmosquitto, the broker and the TLS library report, in Spanish: their
// own texts are English ("The connection was lost.", "Broken pipe") and must
// not reach the log or the dialog.

#include <string>

namespace tarnel {

// A libmosquitto result (MOSQ_ERR_*); `numero_errno` for MOSQ_ERR_ERRNO.
std::string texto_error_mosquitto(int rc, int numero_errno);
// An operating system error number of a socket.
std::string texto_errno(int numero);
// An MQTT 5 reason code of a CONNACK, PUBACK or DISCONNECT (0x80 and up are failures).
std::string texto_codigo_motivo(int codigo);
// The refusal in a CONNACK: MQTT 3.1.1 return codes or MQTT 5 reason codes.
std::string texto_conexion_rechazada(int codigo, bool mqtt5);
// Why the broker's certificate was not accepted (OpenSSL's X509_V_ERR_*).
std::string texto_verificacion_certificado(long error, const std::string& servidor);

}  // namespace tarnel

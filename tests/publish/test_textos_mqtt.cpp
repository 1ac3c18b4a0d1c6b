// What libmosquitto and the broker report reaches the log and the dialog in
// Spanish, never in the library's own English.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <cerrno>
#include <cstring>

#include "publish/textos_mqtt.h"

namespace tarnel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The loop walks plain integers from 1 upwards, so success (0) and the library's negative results
// stay outside it. A result handed on in the library's own words fails the second check.
TEST(TextosMqtt, EveryLibraryResultAndReasonCodeHasItsOwnSpanishText) {
  for (int rc = MOSQ_ERR_NOMEM; rc <= MOSQ_ERR_ALREADY_EXISTS; ++rc) {
    const std::string texto = texto_error_mosquitto(rc, 0);
    EXPECT_FALSE(texto.empty()) << rc;
    EXPECT_NE(texto, mosquitto_strerror(rc)) << rc;
  }
  EXPECT_EQ(texto_error_mosquitto(MOSQ_ERR_CONN_LOST, 0), "el servidor cerró la conexión");
  // MQTT 5 reason codes below 128 do not report failures, so the walk starts at 128, the first one
  // that does.
  for (int codigo = MQTT_RC_UNSPECIFIED; codigo <= MQTT_RC_WILDCARD_SUBS_NOT_SUPPORTED; ++codigo) {
    const std::string texto = texto_codigo_motivo(codigo);
    EXPECT_NE(texto, mosquitto_reason_string(codigo)) << codigo;
  }
  EXPECT_EQ(texto_codigo_motivo(MQTT_RC_SESSION_TAKEN_OVER), "otro cliente con el mismo identificador tomó la sesión");
}

TEST(TextosMqtt, SocketErrorsAreSpanishWhateverTheSystemSays) {
  struct Caso {
    int numero;
    const char* texto;
  };
  for (const Caso& caso : {Caso{EPIPE, "la conexión se cortó mientras se enviaba"},
                           Caso{ECONNRESET, "el servidor cortó la conexión"}, Caso{ECONNREFUSED, "conexión rechazada"},
                           Caso{ETIMEDOUT, "el servidor no respondió a tiempo"}}) {
    // MOSQ_ERR_ERRNO only says that a system call failed; the cause travels in the second
    // argument, which is 0 in the calls of the test above.
    EXPECT_EQ(texto_error_mosquitto(MOSQ_ERR_ERRNO, caso.numero), caso.texto);
    EXPECT_THAT(texto_errno(caso.numero), Not(HasSubstr(std::strerror(caso.numero))));
  }
  // EDOM has no sentence of its own, so it shows the fallback, which keeps the number for whoever
  // reads the log.
  EXPECT_EQ(texto_errno(EDOM), "error del sistema (código " + std::to_string(EDOM) + ")");
}

// The flag chooses the numbering: false reads the 3.1.1 return codes, where a bad login is 4, and
// true the MQTT 5 reason codes, where it is 134. Both must end in the same sentence.
TEST(TextosMqtt, RefusedConnectionsInBothProtocolVersions) {
  EXPECT_EQ(texto_conexion_rechazada(CONNACK_REFUSED_BAD_USERNAME_PASSWORD, false), "usuario o contraseña incorrectos");
  EXPECT_EQ(texto_conexion_rechazada(CONNACK_REFUSED_PROTOCOL_VERSION, false), "versión de MQTT no admitida");
  EXPECT_EQ(texto_conexion_rechazada(MQTT_RC_BAD_USERNAME_OR_PASSWORD, true), "usuario o contraseña incorrectos");
  EXPECT_EQ(texto_conexion_rechazada(MQTT_RC_NOT_AUTHORIZED, true), "usuario o contraseña incorrectos (no autorizado)");
  EXPECT_EQ(texto_conexion_rechazada(MQTT_RC_BANNED, true), "este cliente está vetado en el servidor");
}

}  // namespace
}  // namespace tarnel

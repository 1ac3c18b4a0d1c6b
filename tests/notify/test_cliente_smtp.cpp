/*
 * Sends mail through ClienteSmtp to an SMTP server that each test runs for itself on loopback, and
 * checks both ends of the exchange. A test picks the server's options, starts it in a temporary
 * folder, takes the connection settings from it, alters them where the case needs it, and sends.
 * The result sorts the recipients into delivered, refused and pending, with a reason, while the
 * server's record shows what really arrived. The settings have to be taken from a started server,
 * and a change to them has to come before the send.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "notify/ClienteSmtp.h"
#include "support/TempDir.h"
#include "support/smtp/ServidorSmtp.h"

namespace tarnel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using test::OpcionesServidorSmtp;
using test::ServidorSmtp;

OpcionesServidorSmtp sin_tls() {
  OpcionesServidorSmtp o;
  o.seguridad = SeguridadCorreo::ninguna;
  return o;
}
// Only the credentials are set; the security stays at the server's default, so the login in these
// tests goes over whatever that default is.
OpcionesServidorSmtp con_usuario(const std::string& usuario, const std::string& contrasena) {
  OpcionesServidorSmtp o;
  o.usuario = std::pair(usuario, contrasena);
  return o;
}
// The server accepts the connection and then says nothing, which leaves the client waiting until
// its time-out or a cancellation.
OpcionesServidorSmtp mudo() {
  OpcionesServidorSmtp o;
  o.mudo = true;
  return o;
}

// Every byte value, so that an attachment survives whole or not at all.
std::string bytes_pdf() {
  std::string datos = "%PDF-1.4\n";
  // Eight rounds of 0 to 255 after the 9-byte header make 2057 bytes. They include NUL, CR, LF and
  // bytes above 127, which a text encoding or line-end conversion would damage.
  for (int i = 0; i < 256 * 8; ++i) {
    datos += static_cast<char>(i % 256);
  }
  return datos;
}

MensajeCorreo mensaje(const AjustesCorreo& ajustes) {
  MensajeCorreo m;
  m.remitente = ajustes.remitente;
  m.para = ajustes.destinatarios;
  // Accents, a dash, a degree sign and a four-byte emoji in a long line: the subject cannot travel
  // as plain ASCII and must be encoded without splitting a character for the reader to get it
  // back.
  m.asunto = "[Tarnel] Alarma Temperatura en Cámara ñ: 9,5 °C — por encima de 8 °C desde las 04:10 😀";
  m.cuerpo = "Alarma Temperatura en Cámara ñ: 9,5 °C\nDispositivo: Cámara ñ\nBatería: 80%";
  m.hora = 1700000000;
  // Built after the time and the sender are set, since the id is made from both.
  m.id = id_mensaje("prueba", m.hora, m.remitente);
  return m;
}

TEST(ClienteSmtp, StarttlsWithAuthDeliversAMessageAReaderDecodesAsSent) {
  test::TempDir carpeta;
  // The password has a non-ASCII letter, so the login also depends on both sides using the same
  // bytes for it.
  ServidorSmtp servidor(carpeta.path(), con_usuario("avisos", "cl4ve-ñ"));
  auto ajustes = servidor.ajustes();
  ajustes.destinatarios = {"calidad@planta.example", "turno@planta.example"};
  auto m = mensaje(ajustes);
  m.adjuntos.push_back({"Cámara ñ - 2023-10.pdf", "application/pdf", bytes_pdf()});

  // The message's own list fills the To header; this last argument says who it is delivered to.
  const auto resultado = ClienteSmtp().enviar(ajustes, m, ajustes.destinatarios);
  EXPECT_TRUE(resultado.todo_entregado()) << resultado.motivo;
  EXPECT_THAT(resultado.entregados, ElementsAre("calidad@planta.example", "turno@planta.example"));

  // Two recipients in one send arrive as two messages, one envelope recipient in each, though the
  // To header of both names the two.
  const auto recibidos = servidor.esperar(2);
  ASSERT_EQ(recibidos.size(), 2U);
  const auto& r = recibidos[0];
  EXPECT_TRUE(r.tls);
  EXPECT_TRUE(r.autenticado);
  EXPECT_EQ(r.de, "tarnel@planta.example");
  EXPECT_THAT(r.para, ElementsAre("calidad@planta.example"));
  EXPECT_THAT(recibidos[1].para, ElementsAre("turno@planta.example"));
  EXPECT_EQ(r.asunto, m.asunto);
  EXPECT_EQ(r.cabecera("From"), "Tarnel <tarnel@planta.example>");
  EXPECT_EQ(r.cabecera("To"), "calidad@planta.example, turno@planta.example");
  // The Unix time 1700000000 of mensaje(), written in UTC.
  EXPECT_EQ(r.cabecera("Date"), "Tue, 14 Nov 2023 22:13:20 +0000");
  EXPECT_EQ(r.cabecera("Message-ID"), "<" + m.id + ">");
  // The copies share one id, so they can be recognised as the same message.
  EXPECT_EQ(recibidos[1].cabecera("Message-ID"), r.cabecera("Message-ID"));
  EXPECT_EQ(r.cabecera("MIME-Version"), "1.0");
  EXPECT_EQ(r.tipo, "multipart/mixed");
  EXPECT_EQ(r.tipo_cuerpo, "text/plain");
  EXPECT_EQ(r.charset_cuerpo, "utf-8");
  // Text in its canonical form: CRLF line ends.
  EXPECT_EQ(r.cuerpo, "Alarma Temperatura en Cámara ñ: 9,5 °C\r\nDispositivo: Cámara ñ\r\nBatería: 80%\r\n");
  // The server has undone the base64, so the data can be compared byte for byte with what was
  // attached.
  ASSERT_EQ(r.adjuntos.size(), 1U);
  EXPECT_EQ(r.adjuntos[0].nombre, "Cámara ñ - 2023-10.pdf");
  EXPECT_EQ(r.adjuntos[0].tipo, "application/pdf");
  EXPECT_EQ(r.adjuntos[0].codificacion, "base64");
  EXPECT_EQ(r.adjuntos[0].datos, bytes_pdf());
  // No byte of the subject or the body travelled unencoded.
  EXPECT_THAT(r.crudo, Not(HasSubstr("Cámara")));
}

TEST(ClienteSmtp, TlsFromTheStartAndClearTextWhenChosenDeliverToo) {
  // STARTTLS is covered by the test above; these are the other two modes, each with a fresh server
  // and folder.
  for (const auto seguridad : {SeguridadCorreo::tls, SeguridadCorreo::ninguna}) {
    test::TempDir carpeta;
    OpcionesServidorSmtp opciones;
    opciones.seguridad = seguridad;
    ServidorSmtp servidor(carpeta.path(), opciones);
    const auto ajustes = servidor.ajustes();
    const auto resultado = ClienteSmtp().enviar(ajustes, mensaje(ajustes), ajustes.destinatarios);
    EXPECT_TRUE(resultado.todo_entregado()) << nombre_seguridad(seguridad) << ": " << resultado.motivo;
    const auto recibidos = servidor.esperar(1);
    ASSERT_EQ(recibidos.size(), 1U) << nombre_seguridad(seguridad);
    EXPECT_EQ(recibidos[0].tls, seguridad == SeguridadCorreo::tls);
    EXPECT_EQ(recibidos[0].cuerpo.substr(0, 7), "Alarma ");
  }
}

// What keeps a message from going: it stays pending (to be tried again), with
// the reason in Spanish, and the server holds nothing.
TEST(ClienteSmtp, FailuresLeaveTheMessagePendingWithTheirReason) {
  // One way for a send to fail. `cambiar` gets the started server and the settings taken from it,
  // so it can spoil either side; `autenticacion` is true just for the row where the login is
  // refused.
  struct Caso {
    const char* nombre;
    OpcionesServidorSmtp servidor;
    std::function<void(AjustesCorreo&, ServidorSmtp&)> cambiar;
    std::string motivo;
    bool autenticacion = false;
  };
  const std::vector<Caso> casos = {
      {"certificate not trusted (system store only)", {}, [](AjustesCorreo& a, ServidorSmtp&) { a.ca.clear(); },
       "El certificado del servidor de correo no es de confianza"},
      {"server without STARTTLS", sin_tls(), [](AjustesCorreo& a, ServidorSmtp&) {
         // The server's settings would say no security, matching what it offers. Asking for
         // STARTTLS again makes the client fail instead of going on in clear text.
         a.seguridad = SeguridadCorreo::starttls;
       },
       "no ofrece STARTTLS"},
      {"wrong password", con_usuario("avisos", "buena"),
       [](AjustesCorreo& a, ServidorSmtp&) { a.contrasena = "mala"; },
       "El servidor de correo rechazó el usuario o la contraseña", true},
      {"server away", {}, [](AjustesCorreo&, ServidorSmtp& s) { s.parar(); },
       "No se pudo conectar con el servidor de correo 127.0.0.1:"},
      {"unreadable CA file", {}, [](AjustesCorreo& a, ServidorSmtp&) { a.ca = "/nonexistent/ca.pem"; },
       "No se pudo leer el fichero CA «/nonexistent/ca.pem»"},
  };
  for (const auto& caso : casos) {
    test::TempDir carpeta;
    ServidorSmtp servidor(carpeta.path(), caso.servidor);
    auto ajustes = servidor.ajustes();
    // Comes after ajustes(), so a server stopped here has already given its address and the client
    // then finds nobody there.
    caso.cambiar(ajustes, servidor);
    ajustes.destinatarios = {"uno@planta.example", "dos@planta.example"};
    const auto resultado = ClienteSmtp().enviar(ajustes, mensaje(ajustes), ajustes.destinatarios);
    EXPECT_THAT(resultado.entregados, IsEmpty()) << caso.nombre;
    EXPECT_THAT(resultado.rechazados, IsEmpty()) << caso.nombre;
    // A failure of the whole connection concerns no single recipient: all of them stay pending, in
    // the order given, and none counts as refused.
    EXPECT_THAT(resultado.pendientes, ElementsAre("uno@planta.example", "dos@planta.example")) << caso.nombre;
    EXPECT_THAT(resultado.motivo, HasSubstr(caso.motivo)) << caso.nombre;
    EXPECT_EQ(resultado.autenticacion_rechazada, caso.autenticacion) << caso.nombre;
    EXPECT_THAT(resultado.motivo, Not(HasSubstr("buena"))) << caso.nombre;
    // Asks without waiting, as the send is over and nothing should have come.
    EXPECT_THAT(servidor.recibidos(), IsEmpty()) << caso.nombre;
  }
}

// A server that takes the connection and never answers ends at the time-out.
TEST(ClienteSmtp, ASilentServerEndsAtTheTimeOut) {
  test::TempDir carpeta;
  ServidorSmtp servidor(carpeta.path(), mudo());
  const auto ajustes = servidor.ajustes();
  // Short limits in place of the defaults keep the test quick. Running out of time leaves the
  // recipient pending, since it says nothing about the address.
  const auto resultado = ClienteSmtp(0.2, 0.3).enviar(ajustes, mensaje(ajustes), ajustes.destinatarios);
  EXPECT_THAT(resultado.pendientes, ElementsAre("calidad@planta.example"));
  EXPECT_THAT(resultado.motivo, HasSubstr("no respondió a tiempo"));
}

TEST(ClienteSmtp, ARefusedRecipientIsToldApartFromOneToTryAgainAndFromTheOthers) {
  test::TempDir carpeta;
  OpcionesServidorSmtp opciones;
  // In SMTP a 5xx reply is permanent and a 4xx temporary: the 550 puts "nadie" among the refused,
  // the 451 leaves "lleno" pending, and neither stops the delivery to "calidad".
  opciones.rechaza = {"nadie@planta.example"};
  opciones.aplaza = {"lleno@planta.example"};
  ServidorSmtp servidor(carpeta.path(), opciones);
  auto ajustes = servidor.ajustes();
  ajustes.destinatarios = {"nadie@planta.example", "lleno@planta.example", "calidad@planta.example"};
  const auto resultado = ClienteSmtp().enviar(ajustes, mensaje(ajustes), ajustes.destinatarios);
  EXPECT_THAT(resultado.entregados, ElementsAre("calidad@planta.example"));
  ASSERT_EQ(resultado.rechazados.size(), 1U);
  EXPECT_EQ(resultado.rechazados[0].first, "nadie@planta.example");
  EXPECT_THAT(resultado.rechazados[0].second, HasSubstr("550"));
  EXPECT_THAT(resultado.pendientes, ElementsAre("lleno@planta.example"));
  // The general reason is the one of the recipient still pending; the refused one carries its own
  // beside its address.
  EXPECT_THAT(resultado.motivo, HasSubstr("451"));
  const auto recibidos = servidor.esperar(1);
  ASSERT_EQ(recibidos.size(), 1U);
  EXPECT_THAT(recibidos[0].para, ElementsAre("calidad@planta.example"));
}

TEST(ClienteSmtp, ACancelledSendStaysPending) {
  test::TempDir carpeta;
  ServidorSmtp servidor(carpeta.path(), mudo());
  const auto ajustes = servidor.ajustes();
  const auto resultado =
      ClienteSmtp().enviar(ajustes, mensaje(ajustes), ajustes.destinatarios, [] { return true; });
  EXPECT_THAT(resultado.pendientes, ElementsAre("calidad@planta.example"));
  EXPECT_EQ(resultado.motivo, "Envío de correo cancelado");
}

}  // namespace
}  // namespace tarnel

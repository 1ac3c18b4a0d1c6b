/*
 * Follows an alarm from DifusorAvisos, the outbox that keeps and retries it, through CanalCorreo,
 * which picks the recipients and builds the message, to a local SMTP server that records what
 * arrives. The fixture writes the settings, starts the channel and joins it to the outbox; a test
 * then sends alarms, stops or starts the server and moves the manual clock. Settings changed on
 * disk take effect after reiniciar. The last tests check the subject and the answer to a test
 * message without any server.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "notify/CanalCorreo.h"
#include "notify/DifusorAvisos.h"
#include "notify/textos_correo.h"
#include "storage/MapaStore.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "support/eventually.h"
#include "support/file_bytes.h"
#include "support/smtp/ServidorSmtp.h"
#include "RegistroLog.h"

namespace tarnel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using test::OpcionesServidorSmtp;
using test::ServidorSmtp;

const Mac MAC = Mac::from_decimal_string("123456789012");
constexpr const char* TEXTO = "Alarma Temperatura en Dispositivo Cámara 1: 9.5 °C\nUmbral alto: 8.0 °C";

// The default time equals the wall clock the fixture starts with, so the alarm is fresh when it is
// sent.
Aviso aviso(const std::string& texto = TEXTO, std::int64_t hora = 1700000000) {
  return {TipoAviso::temperatura, texto, hora, MAC};
}

// A channel on the test's server, its settings written to "correo.json" as
// the dialog writes them, behind an outbox on a manual clock (its wall clock at
// the alarms' time), whose attempts the test runs on its own thread.
class CanalCorreoTest : public ::testing::Test {
 protected:
  // The order matters: the server gives the settings that reach it, cambiar alters them, and they
  // must be on disk before the channel starts. The escalation list differs from the normal one so
  // that a test can tell which was used.
  void preparar(OpcionesServidorSmtp opciones_servidor, const std::function<void(AjustesCorreo&)>& cambiar = {}) {
    servidor = std::make_unique<ServidorSmtp>(carpeta.path(), std::move(opciones_servidor));
    ajustes = servidor->ajustes();
    ajustes.escalado = {"director@planta.example"};
    if (cambiar) {
      cambiar(ajustes);
    }
    FicheroAjustesCorreo(ruta(), default_secret_store()).escribir(ajustes);
    OpcionesCanalCorreo o;
    o.ruta_ajustes = ruta();
    o.reloj = reloj;
    o.log = registro.fn();
    o.estado = [](const Mac& mac) { return "Dispositivo: Cámara 1\nMAC: " + mac.to_decimal_string(); };
    canal = std::make_unique<CanalCorreo>(std::move(o));
    canal->iniciar();
    difusor = std::make_unique<DifusorAvisos>(registro.fn(), reloj);
    difusor->anadir_canal(canal->canal());
  }
  std::filesystem::path ruta() const { return carpeta / "correo.json"; }
  // The first attempt has been made by the time this returns, so a test can look at the outbox or
  // the log at once.
  void enviar(const Aviso& a) {
    difusor->enviar(a);
    difusor->entregar_pendientes();
  }
  // Runs the clock `segundos` on, attempting what is due every 10 s.
  void correr(double segundos) {
    // The time is rounded up to whole steps of 10 s: 25 would run the clock 30 s.
    for (double t = 0; t < segundos; t += 10) {
      reloj->advance(10);
      difusor->entregar_pendientes();
    }
  }
  // An empty outbox means delivered or given up, so the tests also look at the server or the log.
  bool vacio() const { return difusor->pendientes().empty(); }

  test::TempDir carpeta;
  std::shared_ptr<test::ManualClock> reloj = std::make_shared<test::ManualClock>(1000.0, 1700000000);
  test::RegistroLog registro;
  std::unique_ptr<ServidorSmtp> servidor;
  AjustesCorreo ajustes;
  std::unique_ptr<CanalCorreo> canal;
  // Declared last and so destroyed first: the outbox goes before the channel it was given, and the
  // channel before the server.
  std::unique_ptr<DifusorAvisos> difusor;
};

TEST_F(CanalCorreoTest, AnAlarmGoesToTheRecipientsWithTheDevicesStateAndAnEscalationToItsList) {
  preparar({});
  EXPECT_EQ(canal->canal().nombre, "Correo");
  enviar(aviso());
  Aviso escalada = aviso("Escalado: " + std::string(TEXTO));
  // This flag, not the word in the text, is what sends the alarm to the escalation list.
  escalada.escalado = true;
  enviar(escalada);
  const auto recibidos = servidor->esperar(2);
  ASSERT_THAT(recibidos, SizeIs(2));
  EXPECT_THAT(recibidos[0].para, ElementsAre("calidad@planta.example"));
  EXPECT_EQ(recibidos[0].asunto, "[Tarnel] Alarma Temperatura en Dispositivo Cámara 1: 9.5 °C");
  // The alarm's text, a blank line and the device's state, with each line ending turned into CR LF
  // for SMTP.
  EXPECT_EQ(recibidos[0].cuerpo,
            "Alarma Temperatura en Dispositivo Cámara 1: 9.5 °C\r\nUmbral alto: 8.0 °C\r\n\r\n"
            "Dispositivo: Cámara 1\r\nMAC: 123456789012\r\n");
  EXPECT_THAT(recibidos[1].para, ElementsAre("director@planta.example"));
  EXPECT_EQ(recibidos[1].cabecera("To"), "director@planta.example");
  EXPECT_NE(recibidos[1].cabecera("Message-ID"), recibidos[0].cabecera("Message-ID"));
  EXPECT_TRUE(vacio());
  EXPECT_THAT(registro.con("Correo enviado | [Tarnel] Alarma Temperatura"), SizeIs(1));
}

TEST_F(CanalCorreoTest, TheServerAwayThenBackGetsTheMessageOnce) {
  preparar({});
  servidor->parar();
  enviar(aviso());
  EXPECT_THAT(registro.con("Correo no enviado | No se pudo conectar"), SizeIs(1));
  // Tried again after the outbox's back-off, failing again without another
  // line, until the server is back.
  correr(100);
  EXPECT_EQ(difusor->pendientes().size(), 1U);
  // Attempts fall at 0, 30 and 90 s, so three have been made by 100 s.
  EXPECT_GE(difusor->pendientes()[0].intentos, 3);
  servidor->arrancar();
  // The next attempt is due at 210 s, and this brings the clock to 230.
  correr(130);
  EXPECT_TRUE(vacio());
  EXPECT_THAT(servidor->esperar(1), SizeIs(1));
  // One line for the whole outage: the repeated failures added none.
  EXPECT_THAT(registro.con("Correo no enviado"), SizeIs(1));
  // Nothing more comes once it went.
  correr(DifusorAvisos::REINTENTO_MAXIMO_S);
  EXPECT_THAT(servidor->recibidos(), SizeIs(1));
}

// The outbox kept in a database: the server away, the program restarted, the
// server back: the message arrives once, and a further restart sends nothing.
TEST_F(CanalCorreoTest, ARestartWhileTheServerIsAwayStillDeliversTheMessageOnce) {
  preparar({});
  // The outbox's table lives in the store's database, which the store makes.
  const auto bd = carpeta / "tarnel.db";
  MapaStore(bd).cargar();
  difusor->abrir(bd);
  servidor->parar();
  enviar(aviso());
  ASSERT_EQ(difusor->pendientes().size(), 1U);
  EXPECT_THAT(registro.con("Correo no enviado | No se pudo conectar"), SizeIs(1));

  // A new run: a new channel and outbox on the same files.
  const auto nueva_ejecucion = [&] {
    // The outbox goes first because it still uses the old channel. What outlives both is the
    // settings file and the database, as after a real restart.
    difusor.reset();
    canal->parar();
    OpcionesCanalCorreo o;
    o.ruta_ajustes = ruta();
    o.reloj = reloj;
    o.log = registro.fn();
    canal = std::make_unique<CanalCorreo>(std::move(o));
    canal->iniciar();
    difusor = std::make_unique<DifusorAvisos>(registro.fn(), reloj);
    difusor->anadir_canal(canal->canal());
    difusor->abrir(bd);
  };
  nueva_ejecucion();
  servidor->arrancar();
  difusor->entregar_pendientes();
  // Time enough for the message whether it was due at once after the restart or still had to wait
  // out its first back-off.
  correr(DifusorAvisos::PRIMER_REINTENTO_S * 2);
  EXPECT_TRUE(vacio());
  const auto recibidos = servidor->esperar(1);
  ASSERT_THAT(recibidos, SizeIs(1));
  EXPECT_EQ(recibidos[0].asunto, "[Tarnel] Alarma Temperatura en Dispositivo Cámara 1: 9.5 °C");

  // The delivery must have been recorded in the database, or this second restart would load the
  // message and send it again.
  nueva_ejecucion();
  EXPECT_TRUE(vacio());
  correr(DifusorAvisos::REINTENTO_MAXIMO_S);
  EXPECT_THAT(servidor->recibidos(), SizeIs(1));
}

TEST_F(CanalCorreoTest, ARefusedRecipientIsLoggedOnceAndNotTriedAgain) {
  OpcionesServidorSmtp o;
  o.rechaza = {"nadie@planta.example"};
  preparar(o, [](AjustesCorreo& a) { a.destinatarios = {"nadie@planta.example", "calidad@planta.example"}; });
  enviar(aviso());
  // The refusal is final for that address and the other one was delivered, so nothing is left to
  // retry.
  EXPECT_TRUE(vacio());
  correr(DifusorAvisos::REINTENTO_MAXIMO_S);
  enviar(aviso("Otra alarma"));
  EXPECT_TRUE(vacio());
  const auto recibidos = servidor->esperar(2);
  ASSERT_THAT(recibidos, SizeIs(2));
  EXPECT_THAT(recibidos[0].para, ElementsAre("calidad@planta.example"));
  // The header names the recipients as configured, while the envelope above holds those the server
  // accepted.
  EXPECT_EQ(recibidos[0].cabecera("To"), "nadie@planta.example, calidad@planta.example");
  const auto rechazos = registro.con("Correo rechazado | nadie@planta.example | 550");
  ASSERT_THAT(rechazos, SizeIs(2));  // once for each message, never again
  EXPECT_THAT(rechazos[0], HasSubstr("Alarma Temperatura"));
  EXPECT_THAT(rechazos[1], HasSubstr("Otra alarma"));
}

// The message waits (a corrected password sends it); the reason is logged in
// Spanish at most once an hour however often it is tried.
TEST_F(CanalCorreoTest, AWrongPasswordIsLoggedOnceAnHourAndTheMessageWaits) {
  OpcionesServidorSmtp o;
  o.usuario = std::pair<std::string, std::string>("avisos", "buena");
  preparar(o, [](AjustesCorreo& a) { a.contrasena = "mala"; });
  enviar(aviso());
  // Attempts at 0, 30, 90, 210, 450, 930, 1830, 2730 and 3630 s: the last is past the hour.
  correr(3000);
  const std::string linea = "Correo no enviado | El servidor de correo rechazó el usuario o la contraseña";
  EXPECT_THAT(registro.con(linea), SizeIs(1));
  // 3700 s in total, past the attempt at 3630 s. That is the first one more than an hour after the
  // line logged at 0 s, so a second line appears.
  correr(700);
  EXPECT_THAT(registro.con(linea), SizeIs(2));
  EXPECT_EQ(difusor->pendientes().size(), 1U);
  // The reason is logged without the password that was tried.
  EXPECT_THAT(registro.con("contraseña")[0], ::testing::Not(HasSubstr("mala")));

  ajustes.contrasena = "buena";
  FicheroAjustesCorreo(ruta(), default_secret_store()).escribir(ajustes);
  // The channel takes up the corrected password here; the waiting message then goes at its next
  // attempt, within the longest back-off.
  canal->reiniciar();
  correr(DifusorAvisos::REINTENTO_MAXIMO_S);
  EXPECT_TRUE(vacio());
  EXPECT_THAT(servidor->esperar(1), SizeIs(1));
}

TEST_F(CanalCorreoTest, AMalformedFileIsLoggedNamingItTurnsEMailOffAndIsLeftAlone) {
  preparar({});
  // Written past FicheroAjustesCorreo, which would refuse to save a port given as text.
  std::ofstream(ruta(), std::ios::trunc) << R"({"activado": true, "puerto": "587"})";
  canal->reiniciar();
  EXPECT_FALSE(canal->activo());
  const auto lineas = registro.con("Correo desactivado | Ajustes de correo no válidos en " + ruta().string());
  ASSERT_THAT(lineas, SizeIs(1));
  EXPECT_THAT(lineas[0], HasSubstr("\"puerto\""));
  EXPECT_EQ(test::file_bytes(ruta()), R"({"activado": true, "puerto": "587"})");
  enviar(aviso());
  // A channel that is off gives no recipients, so the alarm never waits in the outbox.
  EXPECT_TRUE(vacio());
}

TEST_F(CanalCorreoTest, NoRecipientWhileOffOrForAnEmptyEscalationList) {
  preparar({}, [](AjustesCorreo& a) { a.escalado.clear(); });
  Aviso escalada = aviso();
  escalada.escalado = true;
  // An empty escalation list means nobody: the alarm does not fall back to the normal recipients,
  // who do get the plain one below.
  EXPECT_THAT(canal->canal().destinos(escalada), IsEmpty());
  EXPECT_THAT(canal->canal().destinos(aviso()), ElementsAre("calidad@planta.example"));
  ajustes.activado = false;
  FicheroAjustesCorreo(ruta(), default_secret_store()).escribir(ajustes);
  canal->reiniciar();
  EXPECT_THAT(canal->canal().destinos(aviso()), IsEmpty());
  enviar(aviso());
  EXPECT_TRUE(vacio());
  EXPECT_THAT(servidor->recibidos(), IsEmpty());
}

TEST_F(CanalCorreoTest, TurningEMailOffDropsWhatWaitsSayingSo) {
  preparar({});
  servidor->parar();
  enviar(aviso());
  enviar(aviso("Otra"));
  ASSERT_EQ(difusor->pendientes().size(), 2U);
  ajustes.activado = false;
  FicheroAjustesCorreo(ruta(), default_secret_store()).escribir(ajustes);
  canal->reiniciar();
  // The first retry is due at 30 s; that is when the outbox hands both messages to the channel,
  // now off, which drops them with one line each.
  correr(30);
  EXPECT_TRUE(vacio());
  EXPECT_THAT(registro.con("Correo desactivado | no se envía a calidad@planta.example | [Tarnel] "), SizeIs(2));
}

TEST(TextosCorreo, SubjectIsTheFirstLineCutAtSeventyCharacters) {
  EXPECT_EQ(asunto_aviso("Uno\nDos"), "[Tarnel] Uno");
  EXPECT_EQ(asunto_aviso("Uno\r\nDos"), "[Tarnel] Uno");
  // Without text the prefix remains, with its trailing space.
  EXPECT_EQ(asunto_aviso(""), "[Tarnel] ");
  const std::string setenta(70, 'a');
  // The limit of 70 applies to the alarm's line, without counting the prefix.
  EXPECT_EQ(asunto_aviso(setenta + "b"), "[Tarnel] " + setenta);
  // Characters, not bytes: 70 two-byte letters stay whole.
  std::string enes;
  for (int i = 0; i < 71; ++i) {
    enes += "ñ";
  }
  // Each letter takes two bytes in UTF-8, so 70 of the 71 are 140 bytes. A cut at 70 bytes would
  // keep just 35.
  EXPECT_EQ(asunto_aviso(enes), "[Tarnel] " + enes.substr(0, 140));
}

TEST(TextosCorreo, TheTestAnswerNamesTheRecipientsOrWhatWentWrong) {
  ResultadoSmtp bien;
  bien.entregados = {"a@p.example", "b@p.example"};
  EXPECT_EQ(respuesta_prueba(bien).texto, "Correo enviado a a@p.example, b@p.example");
  EXPECT_TRUE(respuesta_prueba(bien).enviado);

  ResultadoSmtp mal;
  mal.entregados = {"a@p.example"};
  mal.rechazados = {{"x@p.example", "550 5.1.1 Buzon desconocido"}};
  const auto r = respuesta_prueba(mal);
  // One refused address is enough for the test to count as not sent, though the text still says
  // who did get it.
  EXPECT_FALSE(r.enviado);
  EXPECT_EQ(r.texto, "El servidor rechazó a x@p.example (550 5.1.1 Buzon desconocido). Enviado a a@p.example");

  ResultadoSmtp caido;
  caido.pendientes = {"a@p.example"};
  caido.motivo = "No se pudo conectar con el servidor de correo smtp:587";
  // With nobody reached and nobody refused, the answer is the reason itself.
  EXPECT_EQ(respuesta_prueba(caido).texto, caido.motivo);
}

}  // namespace
}  // namespace tarnel

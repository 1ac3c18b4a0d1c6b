#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "notify/CanalCorreo.h"
#include "notify/DifusorAvisos.h"
#include "notify/textos_correo.h"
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

Aviso aviso(const std::string& texto = TEXTO, std::int64_t hora = 1700000000) {
  return {TipoAviso::temperatura, texto, hora, MAC};
}

// A channel on the test's server, its settings written to "correo.json" as
// the dialog writes them, on a manual clock so that back-offs pass at once.
class CanalCorreoTest : public ::testing::Test {
 protected:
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
  }
  std::filesystem::path ruta() const { return carpeta / "correo.json"; }
  bool vacio() const {
    return test::eventually([&] { return canal->pendientes() == 0; }, std::chrono::seconds(30));
  }

  test::TempDir carpeta;
  std::shared_ptr<test::ManualClock> reloj = std::make_shared<test::ManualClock>();
  test::RegistroLog registro;
  std::unique_ptr<ServidorSmtp> servidor;
  AjustesCorreo ajustes;
  std::unique_ptr<CanalCorreo> canal;
};

TEST_F(CanalCorreoTest, AnAlarmGoesToTheRecipientsWithTheDevicesStateAndAnEscalationToItsList) {
  preparar({});
  DifusorAvisos difusor;
  difusor.anadir_canal("correo", canal->canal());
  difusor.enviar(aviso());
  canal->escalar(aviso("Escalado: " + std::string(TEXTO)));
  const auto recibidos = servidor->esperar(2);
  ASSERT_THAT(recibidos, SizeIs(2));
  EXPECT_THAT(recibidos[0].para, ElementsAre("calidad@planta.example"));
  EXPECT_EQ(recibidos[0].asunto, "[Tarnel] Alarma Temperatura en Dispositivo Cámara 1: 9.5 °C");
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
  canal->canal()(aviso());
  ASSERT_TRUE(test::eventually([&] { return !registro.con("Correo no enviado | No se pudo conectar").empty(); }));
  // Retried after its back-off (the manual clock lets it pass), failing again
  // without another line, until the server is back.
  ASSERT_TRUE(test::eventually([&] { return reloj->slept() > CanalCorreo::REINTENTO_INICIAL_S * 3; }));
  EXPECT_EQ(canal->pendientes(), 1U);
  servidor->arrancar();
  ASSERT_TRUE(vacio());
  EXPECT_THAT(servidor->esperar(1), SizeIs(1));
  EXPECT_THAT(registro.con("Correo no enviado"), SizeIs(1));
  // Nothing more comes once it went.
  reloj->sleep_for(CanalCorreo::REINTENTO_MAXIMO_S);
  canal->parar();
  EXPECT_THAT(servidor->recibidos(), SizeIs(1));
}

TEST_F(CanalCorreoTest, ARefusedRecipientIsLoggedOnceAndNotTriedAgain) {
  OpcionesServidorSmtp o;
  o.rechaza = {"nadie@planta.example"};
  preparar(o, [](AjustesCorreo& a) { a.destinatarios = {"nadie@planta.example", "calidad@planta.example"}; });
  canal->canal()(aviso());
  ASSERT_TRUE(vacio());
  reloj->sleep_for(CanalCorreo::REINTENTO_MAXIMO_S);
  canal->canal()(aviso("Otra alarma"));
  ASSERT_TRUE(vacio());
  const auto recibidos = servidor->esperar(2);
  ASSERT_THAT(recibidos, SizeIs(2));
  EXPECT_THAT(recibidos[0].para, ElementsAre("calidad@planta.example"));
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
  canal->canal()(aviso());
  // Attempts at 0, 30, 90, 210, 450, 930 and 1890 s.
  ASSERT_TRUE(test::eventually([&] { return reloj->slept() > 2000; }));
  const std::string linea = "Correo no enviado | El servidor de correo rechazó el usuario o la contraseña";
  EXPECT_THAT(registro.con(linea), SizeIs(1));
  // The attempt at 3690 s is past the hour.
  ASSERT_TRUE(test::eventually([&] { return registro.con(linea).size() == 2; }, std::chrono::seconds(30)));
  EXPECT_EQ(canal->pendientes(), 1U);
  EXPECT_THAT(registro.con("contraseña")[0], ::testing::Not(HasSubstr("mala")));

  ajustes.contrasena = "buena";
  FicheroAjustesCorreo(ruta(), default_secret_store()).escribir(ajustes);
  canal->reiniciar();
  ASSERT_TRUE(vacio());
  EXPECT_THAT(servidor->esperar(1), SizeIs(1));
}

TEST_F(CanalCorreoTest, AMalformedFileIsLoggedNamingItTurnsEMailOffAndIsLeftAlone) {
  preparar({});
  std::ofstream(ruta(), std::ios::trunc) << R"({"activado": true, "puerto": "587"})";
  canal->reiniciar();
  EXPECT_FALSE(canal->activo());
  const auto lineas = registro.con("Correo desactivado | Ajustes de correo no válidos en " + ruta().string());
  ASSERT_THAT(lineas, SizeIs(1));
  EXPECT_THAT(lineas[0], HasSubstr("\"puerto\""));
  EXPECT_EQ(test::file_bytes(ruta()), R"({"activado": true, "puerto": "587"})");
  canal->canal()(aviso());
  canal->escalar(aviso());
  EXPECT_EQ(canal->pendientes(), 0U);
}

TEST_F(CanalCorreoTest, NothingIsQueuedWhileOffOrForAnEmptyEscalationList) {
  preparar({}, [](AjustesCorreo& a) {
    a.escalado.clear();
  });
  canal->escalar(aviso());
  EXPECT_EQ(canal->pendientes(), 0U);
  ajustes.activado = false;
  FicheroAjustesCorreo(ruta(), default_secret_store()).escribir(ajustes);
  canal->reiniciar();
  canal->canal()(aviso());
  EXPECT_EQ(canal->pendientes(), 0U);
  EXPECT_THAT(servidor->recibidos(), IsEmpty());
}

TEST_F(CanalCorreoTest, StoppingWithMessagesWaitingSaysHowManyWereNotSent) {
  preparar({});
  servidor->parar();
  canal->canal()(aviso());
  canal->canal()(aviso("Otra"));
  ASSERT_TRUE(test::eventually([&] { return !registro.con("Correo no enviado").empty(); }));
  canal->parar();
  EXPECT_THAT(registro.con("Correo sin enviar al cerrar | mensajes=2"), SizeIs(1));
}

TEST(TextosCorreo, SubjectIsTheFirstLineCutAtSeventyCharacters) {
  EXPECT_EQ(asunto_aviso("Uno\nDos"), "[Tarnel] Uno");
  EXPECT_EQ(asunto_aviso("Uno\r\nDos"), "[Tarnel] Uno");
  EXPECT_EQ(asunto_aviso(""), "[Tarnel] ");
  const std::string setenta(70, 'a');
  EXPECT_EQ(asunto_aviso(setenta + "b"), "[Tarnel] " + setenta);
  // Characters, not bytes: 70 two-byte letters stay whole.
  std::string enes;
  for (int i = 0; i < 71; ++i) {
    enes += "ñ";
  }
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
  EXPECT_FALSE(r.enviado);
  EXPECT_EQ(r.texto, "El servidor rechazó a x@p.example (550 5.1.1 Buzon desconocido). Enviado a a@p.example");

  ResultadoSmtp caido;
  caido.pendientes = {"a@p.example"};
  caido.motivo = "No se pudo conectar con el servidor de correo smtp:587";
  EXPECT_EQ(respuesta_prueba(caido).texto, caido.motivo);
}

}  // namespace
}  // namespace tarnel

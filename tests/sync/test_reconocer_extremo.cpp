// Acknowledging an excursion end to end: the simulated logger beyond its
// threshold on a pseudo-terminal, the engine as the application wires it, the
// Telegram client polling the loopback Bot API, and two subscribed chats. The
// "Reconocer" button under the alarm and the comment after it stop the
// repeats; the other chat is told; the all-clear still comes to both.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "LoggerNetwork.h"
#include "SimulatedReceiver.h"
#include "SistemaPty.h"
#include "support/TempDir.h"
#include "support/botapi/BotApiFalsa.h"
#include "support/eventually.h"

namespace tarnel::test {
namespace {

const Mac MAC_T = Mac::from_decimal_string("250317000001");
const std::string TOKEN = "111111111:AAHprueba";
constexpr std::int64_t ANA = 55;
constexpr std::int64_t LUIS = 77;
constexpr std::int64_t T31 = 3968;  // 31.0 °C, beyond the default 30 °C
constexpr std::int64_t T22 = 2816;
const std::string ALTA_31 = "Alarma Temperatura en Dispositivo Tarnel 1: 31.0ºC";

class ReconocerExtremoAExtremo : public testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(s.dir / "datos" / "listaRegistrados_python.json", std::ios::binary) << "[55, 77]";
    s.telegram->cargar_registrados();
    sim::LoggerOptions o;
    o.mac = MAC_T;
    o.registros = 40;
    o.temperatura_actual = T31;
    logger = red.add(o);
    s.conectar(receptor.port_path());
    ASSERT_TRUE(red.pulsar_boton(MAC_T));
    ASSERT_TRUE(esperar_fin());
    s.manager->alarmas().guardar_ajustes(MAC_T, {0, 30, 0.5});
    s.telegram->inicializar();
    ASSERT_TRUE(api.esperar_poll(TOKEN, 1));
  }
  bool checkin(double tras_segundos) {
    EXPECT_TRUE(eventually([&] { return s.avisos->pendientes().empty(); }));
    s.reloj->advance(tras_segundos);
    return red.anunciar(MAC_T) && esperar_fin();
  }
  bool esperar_fin() {
    ++fines;
    return eventually([&] { return s.logs.count("FIN") >= fines; });
  }
  // What reached the chat, once the outbox holds nothing more.
  std::vector<std::string> a(std::int64_t chat) const {
    EXPECT_TRUE(eventually([&] { return s.avisos->pendientes().empty(); }));
    return api.enviados_a(chat);
  }
  // Once the client has handled the update.
  void tras(std::int64_t update) { ASSERT_TRUE(api.esperar_poll(TOKEN, update + 1)); }

  TempDir carpeta;
  BotApiFalsa api{carpeta.path()};
  SistemaPty s{BotPrueba{api.base(), api.ca(), ANA}};
  sim::SimulatedReceiver receptor;
  sim::LoggerNetwork red{receptor};
  std::shared_ptr<sim::SimulatedLogger> logger;
  int fines = 0;
};

TEST_F(ReconocerExtremoAExtremo, TheButtonAndTheCommentStopTheRepeatsAndTheEndIsStillTold) {
  ASSERT_TRUE(checkin(300));
  ASSERT_EQ(a(ANA), std::vector<std::string>{ALTA_31});
  const auto alarma = api.mensajes_a(ANA).front();
  const std::string markup = alarma.parametro("reply_markup");
  const auto desde = markup.find("reconocer:");
  ASSERT_NE(desde, std::string::npos) << markup;
  const std::string datos = markup.substr(desde, markup.find('"', desde) - desde);
  const std::string numero = datos.substr(std::string("reconocer:").size());

  tras(api.pulsacion(TOKEN, ANA, ANA, datos, "Ana"));
  EXPECT_EQ(api.peticiones("answerCallbackQuery").size(), 1U);
  tras(api.mensaje(TOKEN, ANA, "Puerta de la cámara cerrada", "Ana"));
  const std::string reconocida = "Excursión nº " + numero + " reconocida por Ana: Puerta de la cámara cerrada";
  EXPECT_EQ(a(ANA), (std::vector<std::string>{ALTA_31, "Escribe qué se ha hecho con la excursión nº " + numero +
                                                           " (o /cancelar)",
                                              reconocida}));
  EXPECT_EQ(a(LUIS), (std::vector<std::string>{ALTA_31, reconocida}));

  // Two hours beyond, four repeat intervals: nothing more; then back in range.
  for (int i = 0; i < 24; ++i) {
    ASSERT_TRUE(checkin(300));
  }
  EXPECT_EQ(a(LUIS).size(), 2U);
  logger->set_temperatura_actual(T22);
  ASSERT_TRUE(checkin(300));
  ASSERT_TRUE(checkin(300));
  const auto luis = a(LUIS);
  ASSERT_EQ(luis.size(), 3U);
  EXPECT_EQ(luis[2].rfind("Temperatura normalizada en Dispositivo Tarnel 1: 22.0ºC", 0), 0U) << luis[2];
  EXPECT_EQ(a(ANA).back(), luis[2]);
  // The all-clear carries the button too: the excursion is answered for, as pressing it would say.
  EXPECT_NE(api.mensajes_a(LUIS).back().parametro("reply_markup").find(datos), std::string::npos);
}

TEST_F(ReconocerExtremoAExtremo, PendientesListsItUntilTheOneMessageCommandAcknowledgesIt) {
  ASSERT_TRUE(checkin(300));
  ASSERT_EQ(a(ANA).size(), 1U);
  tras(api.mensaje(TOKEN, LUIS, "/pendientes", "Luis"));
  const auto pendientes = a(LUIS);
  ASSERT_EQ(pendientes.size(), 2U);
  const auto desde = pendientes[1].find("nº ");
  ASSERT_NE(desde, std::string::npos) << pendientes[1];
  const std::string numero = pendientes[1].substr(desde + 4, pendientes[1].find(' ', desde + 4) - desde - 4);
  const std::string inicio =
      "Excursiones sin reconocer:\nnº " + numero + " · Excursión en Dispositivo Tarnel 1: por encima de 30.0ºC desde ";
  const std::string fin = " y continúa (0 min, máx 31.0ºC)";
  EXPECT_EQ(pendientes[1].rfind(inicio, 0), 0U) << pendientes[1];
  EXPECT_TRUE(pendientes[1].ends_with(fin)) << pendientes[1];
  tras(api.mensaje(TOKEN, LUIS, "/reconocer " + numero + " Avisado el técnico", "Luis"));
  tras(api.mensaje(TOKEN, LUIS, "/pendientes", "Luis"));
  const auto luis = a(LUIS);
  ASSERT_EQ(luis.size(), 4U);
  EXPECT_EQ(luis[2], "Excursión nº " + numero + " reconocida por Luis: Avisado el técnico");
  EXPECT_EQ(luis[3], "No hay excursiones sin reconocer.");
  EXPECT_EQ(a(ANA).back(), luis[2]);
}

}  // namespace
}  // namespace tarnel::test

// Alarms end to end: the simulated receiver and logger on a pseudo-terminal,
// the engine as the application wires it, and the alarm texts read back from
// the loopback Bot API. Time moves only through the injected clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LoggerNetwork.h"
#include "SimulatedReceiver.h"
#include "SistemaPty.h"
#include "foundations/readings.h"
#include "support/TempDir.h"
#include "support/botapi/BotApiFalsa.h"
#include "support/eventually.h"

namespace tarnel::test {
namespace {

const Mac MAC_T = Mac::from_decimal_string("250317000001");
constexpr std::int64_t CHAT = 55;

class AlarmasExtremoAExtremo : public testing::Test {
 protected:
  std::shared_ptr<sim::SimulatedLogger> emparejar(sim::LoggerOptions o) {
    o.mac = MAC_T;
    auto logger = red.add(o);
    s.conectar(receptor.port_path());
    EXPECT_TRUE(red.pulsar_boton(MAC_T));
    EXPECT_TRUE(esperar_fin());
    return logger;
  }
  // A check-in of the logger, and the download it opens, to its end.
  bool checkin(double tras_segundos) {
    s.reloj->advance(tras_segundos);
    return red.anunciar(MAC_T) && esperar_fin();
  }
  bool esperar_fin() {
    ++fines;
    return eventually([&] { return s.logs.count("FIN") >= fines; });
  }
  std::vector<std::string> mensajes() const { return api.enviados_a(CHAT); }

  TempDir carpeta;
  BotApiFalsa api{carpeta.path()};
  SistemaPty s{BotPrueba{api.base(), api.ca(), CHAT}};
  sim::SimulatedReceiver receptor;
  sim::LoggerNetwork red{receptor};
  int fines = 0;
};

TEST_F(AlarmasExtremoAExtremo, TenCheckInsAboveTheThresholdGiveOneAlarmAndBackInRangeOneAllClear) {
  sim::LoggerOptions o;
  o.registros = 40;
  o.temperatura_actual = 3968;  // 31.0 °C; the default repeat interval is 60 min
  const auto logger = emparejar(o);
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(checkin(300));
  }
  EXPECT_EQ(mensajes(), std::vector<std::string>{"Alarma Temperatura en Dispositivo Tarnel 1: 31.0ºC"});

  logger->set_temperatura_actual(2816);
  ASSERT_TRUE(checkin(300));
  ASSERT_TRUE(checkin(300));
  EXPECT_EQ(mensajes(),
            (std::vector<std::string>{"Alarma Temperatura en Dispositivo Tarnel 1: 31.0ºC",
                                      "Temperatura normalizada en Dispositivo Tarnel 1: 22.0ºC (fuera de rango 50 "
                                      "min, máx 31.0ºC)"}));
}

TEST_F(AlarmasExtremoAExtremo, AnExcursionInTheFlashIsReportedOnceAfterItsDownloadAndNeverAgain) {
  // 75 one-minute records beyond 30 °C from position 100 (15:40): back inside at 16:55.
  sim::LoggerOptions o;
  o.registros = 300;
  o.rapido = true;
  o.excursiones = {{100, 75, 3968}};
  sim::SimulatedLogger referencia(o);
  std::int64_t maximo = 0;
  for (std::int64_t p = 100; p < 175; ++p) {
    maximo = std::max<std::int64_t>(maximo, DatoT::from_bytes(referencia.registro(p)).temperatura);
  }
  ASSERT_GT(maximo, 3968);

  emparejar(o);
  ASSERT_TRUE(api.esperar_envios(1));
  const std::vector<std::string> esperado = {
      "Excursión en Dispositivo Tarnel 1: por encima de 30.0ºC desde 17/03/2025 15:40 hasta 17/03/2025 16:55 (1 h "
      "15 min, máx " +
      temperature_to_string(maximo) + ")"};
  // The next check-in is handled after everything the download's end sent.
  ASSERT_TRUE(checkin(60));
  EXPECT_EQ(mensajes(), esperado);

  s.reiniciar();
  ASSERT_TRUE(checkin(60));
  ASSERT_TRUE(checkin(60));
  EXPECT_EQ(mensajes(), esperado);
}

// An alarm on its way to a Bot API that has stopped answering, sent from the
// connection's reader thread: stopping the engine abandons it at once rather
// than hold the close for the request's time-out.
TEST_F(AlarmasExtremoAExtremo, StoppingAbandonsAnAlarmOnItsWay) {
  api.retener_envios(true);
  sim::LoggerOptions o;
  o.mac = MAC_T;
  o.registros = 40;
  o.temperatura_actual = 3968;  // 31.0 °C
  red.add(o);
  s.conectar(receptor.port_path());
  ASSERT_TRUE(red.pulsar_boton(MAC_T));
  s.reloj->advance(300);
  ASSERT_TRUE(red.anunciar(MAC_T));
  ASSERT_TRUE(api.esperar_envios(1));
  s.manager->stop();
  EXPECT_TRUE(
      eventually([&] { return s.logs.has("Telegram: no se pudo enviar a 55: Petición a Telegram cancelada"); }));
  api.retener_envios(false);
}

}  // namespace
}  // namespace tarnel::test

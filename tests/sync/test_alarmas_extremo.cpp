// Alarms end to end: the simulated receiver and logger on a pseudo-terminal,
// the engine as the application wires it, and the alarm texts read back from
// the loopback Bot API. Time moves only through the injected clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "LoggerNetwork.h"
#include "SimulatedReceiver.h"
#include "SistemaPty.h"
#include "foundations/readings.h"
#include "support/TempDir.h"
#include "support/botapi/BotApiFalsa.h"
#include "notify/DifusorAvisos.h"
#include "support/eventually.h"

namespace tarnel::test {
namespace {

const Mac MAC_T = Mac::from_decimal_string("250317000001");
constexpr std::int64_t CHAT = 55;
const std::string BAD_GATEWAY = "<html><body>502 Bad Gateway</body></html>";
const std::string OK = R"({"ok":true,"result":{"message_id":1}})";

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
  // A check-in of the logger, and the download it opens, to its end. The
  // clock moves on only as real time would let it (a jump past an alarm on
  // its way would make it late): once every alarm so far was delivered, or,
  // while the test has the Bot API fail, had its first attempt.
  bool checkin(double tras_segundos) {
    if (envios_fallan) {
      EXPECT_TRUE(eventually([&] {
        const auto p = s.avisos->pendientes();
        return std::all_of(p.begin(), p.end(), [](const AvisoPendiente& a) { return a.intentos > 0; });
      }));
    } else {
      entregar_todo();
    }
    s.reloj->advance(tras_segundos);
    return red.anunciar(MAC_T) && esperar_fin();
  }
  // Every alarm so far delivered. An attempt that failed although the Bot API
  // answers (the loopback peer of a loaded machine gave no answer in time) is
  // tried again after its back-off, well within the two minutes after which
  // an alarm says it is late, as it would be before the next check-in.
  void entregar_todo() {
    // The attempts each alarm had when asked: only a failure after them is new.
    std::map<std::int64_t, int> vistos;
    for (const AvisoPendiente& a : s.avisos->pendientes()) {
      vistos[a.orden] = a.intentos;
    }
    for (int vuelta = 0; vuelta < 4; ++vuelta) {
      std::optional<AvisoPendiente> fallido;
      ASSERT_TRUE(eventually([&] {
        const auto p = s.avisos->pendientes();
        for (const AvisoPendiente& a : p) {
          if (const auto it = vistos.find(a.orden); a.intentos > (it == vistos.end() ? 0 : it->second)) {
            fallido = a;
            return true;
          }
        }
        return p.empty();
      }));
      if (!fallido) {
        return;
      }
      std::cerr << "A delivery failed with the Bot API answering; tried again after its back-off. The log:\n";
      for (const std::string& linea : s.logs.all()) {
        std::cerr << "  " << linea << "\n";
      }
      vistos[fallido->orden] = fallido->intentos;
      s.reloj->advance(DifusorAvisos::espera_tras(fallido->intentos));
      s.avisos->despertar();
    }
    ADD_FAILURE() << "the outbox keeps failing with the Bot API answering";
  }
  void fallar_envios() {
    envios_fallan = true;
    api.respuesta_envios(502, BAD_GATEWAY);
  }
  void responder_envios() {
    envios_fallan = false;
    api.respuesta_envios(200, OK);
  }
  bool esperar_fin() {
    ++fines;
    return eventually([&] { return s.logs.count("FIN") >= fines; });
  }
  // What reached the chat, once the outbox holds nothing more.
  std::vector<std::string> mensajes() {
    if (!envios_fallan) {
      entregar_todo();
    }
    EXPECT_TRUE(eventually([&] { return s.avisos->pendientes().empty(); }));
    return api.enviados_a(CHAT);
  }
  // Once the outbox has counted the first attempt as failed.
  void esperar_fallo() {
    ASSERT_TRUE(eventually([&] {
      const auto p = s.avisos->pendientes();
      return !p.empty() && p.front().intentos == 1;
    }));
  }
  // After the first failed attempt, the Bot API works again and the clock runs to the next attempt.
  void hasta_el_reintento() {
    esperar_fallo();
    responder_envios();
    s.reloj->advance(DifusorAvisos::PRIMER_REINTENTO_S);
    s.avisos->despertar();
  }

  TempDir carpeta;
  BotApiFalsa api{carpeta.path()};
  SistemaPty s{BotPrueba{api.base(), api.ca(), CHAT}};
  sim::SimulatedReceiver receptor;
  sim::LoggerNetwork red{receptor};
  int fines = 0;
  bool envios_fallan = false;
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

// ---- delivery until delivered ----

const std::string ALTA_31 = "Alarma Temperatura en Dispositivo Tarnel 1: 31.0ºC";

TEST_F(AlarmasExtremoAExtremo, AnAlarmThatMeetsA502IsDeliveredWithinTheBackOff) {
  fallar_envios();
  sim::LoggerOptions o;
  o.registros = 40;
  o.temperatura_actual = 3968;  // 31.0 °C
  emparejar(o);
  ASSERT_TRUE(checkin(300));
  ASSERT_TRUE(api.esperar_envios(1));
  EXPECT_TRUE(s.llega("Telegram: no se pudo enviar a 55: Telegram respondió HTTP 502"));
  hasta_el_reintento();
  EXPECT_EQ(mensajes(), (std::vector<std::string>{ALTA_31, ALTA_31}));
}

TEST_F(AlarmasExtremoAExtremo, AnAlarmStillBeingRetriedAtACloseIsDeliveredAfterTheRestartSayingItIsLate) {
  fallar_envios();
  sim::LoggerOptions o;
  o.registros = 40;
  o.temperatura_actual = 3968;
  emparejar(o);
  ASSERT_TRUE(checkin(300));
  ASSERT_TRUE(api.esperar_envios(1));
  esperar_fallo();
  // Closed during the back-off; started again three minutes later, with the Bot API working again.
  s.avisos->parar();
  s.reloj->advance(180);
  responder_envios();
  s.reiniciar();
  const auto m = mensajes();
  ASSERT_EQ(m.size(), 2U);
  EXPECT_EQ(m[1].rfind(ALTA_31 + " (enviado con retraso; hora original 17/03/2025 14:", 0), 0U) << m[1];
}

TEST_F(AlarmasExtremoAExtremo, AHistoryExcursionWhoseFirstSendFailsIsDeliveredOnce) {
  fallar_envios();
  sim::LoggerOptions o;
  o.registros = 300;
  o.rapido = true;
  o.excursiones = {{100, 75, 3968}};
  emparejar(o);
  ASSERT_TRUE(api.esperar_envios(1));
  const std::string texto = api.peticiones("sendMessage").front().parametro("text");
  EXPECT_EQ(texto.rfind("Excursión en Dispositivo Tarnel 1: por encima de 30.0ºC desde 17/03/2025 15:40 hasta", 0), 0U)
      << texto;
  hasta_el_reintento();
  EXPECT_EQ(mensajes().size(), 2U);
  // Later downloads and a restart send it no more.
  ASSERT_TRUE(checkin(60));
  s.reiniciar();
  ASSERT_TRUE(checkin(60));
  EXPECT_EQ(mensajes(), (std::vector<std::string>{texto, texto}));
}

// ---- what the live alarms tell ----

constexpr std::int64_t T31 = 3968;   // 31.0 °C, beyond the default 30 °C
constexpr std::int64_t T294 = 3763;  // 29.4 °C, back inside by the 0.5 °C hysteresis
constexpr std::int64_t T22 = 2816;
constexpr std::int64_t CODIGO = 32767;

// 36 check-ins over three hours whose readings are a diagnostic code, then a
// valid one: the sensor's alarm at once (no delay), once an hour, and its recovery.
TEST_F(AlarmasExtremoAExtremo, AFailingSensorAlarmsOnceAnHourAndIsToldRecovered) {
  sim::LoggerOptions o;
  o.registros = 40;
  o.temperaturas_en_vivo = std::vector<std::int64_t>(36, CODIGO);
  o.temperaturas_en_vivo.push_back(T22);
  emparejar(o);
  for (int i = 0; i < 37; ++i) {
    ASSERT_TRUE(checkin(300));
  }
  const std::string error =
      "Error de sensor en Dispositivo Tarnel 1: Error sensor 0x7FFF: Error genérico de sensor generado por un "
      "firmware anterior";
  EXPECT_EQ(mensajes(),
            (std::vector<std::string>{error, error, error, "Sensor recuperado en Dispositivo Tarnel 1: 22.0ºC"}));
}

// Back after a day away, with an excursion that began twenty hours before:
// the live alarm, then the download's message with its true start, and the
// all-clear with the whole span.
TEST_F(AlarmasExtremoAExtremo, AfterADayAwayAnExcursionIsToldFromItsFirstSample) {
  sim::LoggerOptions o;
  o.registros = 200;
  o.rapido = true;
  o.primer_instante = s.reloj->wall_seconds();  // position 1440 is a day later
  o.excursiones = {{240, 100000, T31}};         // from four hours on, to the end
  const auto logger = emparejar(o);
  ASSERT_TRUE(mensajes().empty());
  for (int i = 200; i < 1440; ++i) {
    logger->tomar_muestra();
  }
  logger->set_temperatura_actual(T31);
  ASSERT_TRUE(checkin(86400));
  const auto m = mensajes();
  ASSERT_EQ(m.size(), 2U);
  EXPECT_EQ(m[0], ALTA_31);
  EXPECT_EQ(m[1].rfind("Excursión en Dispositivo Tarnel 1: por encima de 30.0ºC desde ", 0), 0U) << m[1];
  EXPECT_NE(m[1].find(" y continúa (20 h "), std::string::npos) << m[1];
  logger->set_temperatura_actual(T22);
  ASSERT_TRUE(checkin(300));
  ASSERT_TRUE(checkin(300));
  const auto n = mensajes();
  ASSERT_EQ(n.size(), 3U);
  EXPECT_EQ(n[2].rfind("Temperatura normalizada en Dispositivo Tarnel 1: 22.0ºC (fuera de rango 20 h ", 0), 0U) << n[2];
}

// A door opened and closed every five minutes: the readings never stay back
// inside for two check-ins, so it is one excursion, repeated once an hour.
TEST_F(AlarmasExtremoAExtremo, DoorCyclesDoNotFloodTheChat) {
  sim::LoggerOptions o;
  o.registros = 40;
  for (int i = 0; i < 24; ++i) {
    o.temperaturas_en_vivo.push_back(i % 2 == 0 ? T31 : T294);
  }
  emparejar(o);
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(checkin(300));
  }
  EXPECT_EQ(mensajes(), std::vector<std::string>{ALTA_31});  // 12 before: 6 alarms and 6 all-clears
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(checkin(300));
  }
  EXPECT_EQ(mensajes(), (std::vector<std::string>{ALTA_31, ALTA_31}));
}

// An alarm on its way to a Bot API that has stopped answering when the
// program closes: stopping the outbox abandons the attempt at once rather than
// hold the close for the request's time-out, and the alarm stays in the outbox.
TEST_F(AlarmasExtremoAExtremo, StoppingAbandonsAnAlarmOnItsWayAndKeepsIt) {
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
  s.avisos->parar();
  EXPECT_TRUE(
      eventually([&] { return s.logs.has("Telegram: no se pudo enviar a 55: Petición a Telegram cancelada"); }));
  EXPECT_EQ(s.avisos->pendientes().size(), 1U);
  api.retener_envios(false);
}

}  // namespace
}  // namespace tarnel::test

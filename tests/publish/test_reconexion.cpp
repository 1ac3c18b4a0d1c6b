// A broker that accepts the connection and then drops it: every loss waits
// before the next attempt, another installation with the same instance is
// named once, and a broker that drops large messages gets smaller batches.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "publish/PublicadorMqtt.h"
#include "publish/publish_support.h"
#include "support/ManualClock.h"
#include "support/eventually.h"

namespace tarnel {
namespace {

using test::EntornoMqtt;
using test::mac_n;
using test::marca_guardada;
using test::registrador;
using test::Registro;
using test::SuscriptorMqtt;
using test::todas_en_orden;

std::size_t lineas_con(Registro& log, const std::string& texto) {
  const std::lock_guard lock(log.mutex);
  return static_cast<std::size_t>(std::count_if(log.lineas.begin(), log.lineas.end(), [&](const std::string& l) {
    return l.find(texto) != std::string::npos;
  }));
}

// Two PCs given the same instance take the client id from each other at once;
// each pause after such a loss doubles, so in two minutes of their clocks
// each has connected only a dozen times, and each says once what is wrong.
TEST(Reconexion, TwoInstallationsWithOneInstanceBackOffAndSayItOnce) {
  EntornoMqtt e;
  test::TempDir otra;
  MapaStore store_otra(otra / "tarnel.db");
  store_otra.cargar();
  e.store.put(mac_n(1), registrador(mac_n(1), "Uno", false, 10));
  store_otra.put(mac_n(2), registrador(mac_n(2), "Dos", false, 10));
  auto reloj_a = std::make_shared<test::ManualClock>();
  auto reloj_b = std::make_shared<test::ManualClock>();
  Registro log_a;
  Registro log_b;
  PublicadorMqtt a(e.store, e.ajustes, {.reloj = reloj_a, .log = log_a.fn()});
  PublicadorMqtt b(store_otra, e.ajustes, {.reloj = reloj_b, .log = log_b.fn()});
  a.start();
  ASSERT_TRUE(test::eventually([&] { return a.conectado(); }));
  b.start();
  ASSERT_TRUE(test::eventually([&] { return reloj_a->slept() >= 120 && reloj_b->slept() >= 120; },
                               std::chrono::seconds(60)));
  a.stop();
  b.stop();

  const std::string conectado = "MQTT conectado a 127.0.0.1:" + std::to_string(e.broker.puerto());
  EXPECT_LE(lineas_con(log_a, conectado), 14U);
  EXPECT_LE(lineas_con(log_b, conectado), 14U);
  const std::string aviso =
      "Otra instalación usa la instancia pc1 en 127.0.0.1: cambia la instancia en Configurar MQTT";
  EXPECT_EQ(lineas_con(log_a, aviso), 1U);
  EXPECT_EQ(lineas_con(log_b, aviso), 1U);
  // The loss itself is logged once, not at every take-over.
  EXPECT_LE(lineas_con(log_a, "Se perdió la conexión"), 2U);
}

// One PC alone is no other installation, however often it restarts.
TEST(Reconexion, ARestartOfTheSameInstallationIsNoOtherOne) {
  EntornoMqtt e;
  e.store.put(mac_n(3), registrador(mac_n(3), "Tres", false, 10));
  Registro log;
  for (int vez = 0; vez < 3; ++vez) {
    PublicadorMqtt p(e.store, e.ajustes, {.reloj = {}, .log = log.fn()});
    p.start();
    ASSERT_TRUE(test::eventually([&] { return marca_guardada(e.store.ruta_bd(), mac_n(3)) == 9 && p.conectado(); }));
    p.stop();
  }
  EXPECT_EQ(lineas_con(log, "Otra instalación"), 0U);
}

struct CasoTamano {
  const char* nombre;
  bool mqtt5;
};

class TamanoMaximo : public ::testing::TestWithParam<CasoTamano> {};

// A broker with max_packet_size 65536 and 500-sample messages of about 87 KB:
// with MQTT 5 its limit is known from its CONNACK and every batch fits from
// the start; a 3.1.1 client learns it from the dropped connections, halving
// the batches, and says so once. Either way every sample arrives, in order.
TEST_P(TamanoMaximo, EverySampleArrivesInBatchesTheBrokerTakes) {
  EntornoMqtt e({.tls = false, .usuario = std::nullopt, .max_packet_size = 65536});
  const Mac mac = mac_n(4);
  constexpr std::int64_t N = 3000;
  e.store.put(mac, registrador(mac, "Grande", true, N));
  SuscriptorMqtt sub(e.broker.puerto(), "sub-tamano");
  ASSERT_TRUE(test::eventually([&] { return sub.suscrito(); }));
  Registro log;
  PublicadorMqtt p(e.store, e.ajustes,
                   {.reloj = std::make_shared<test::ManualClock>(), .log = log.fn(), .mqtt5 = GetParam().mqtt5});
  p.start();
  const bool completa =
      test::eventually([&] { return marca_guardada(e.store.ruta_bd(), mac) == N - 1; }, std::chrono::seconds(60));
  p.stop();
  ASSERT_TRUE(completa) << log.texto();
  const std::string tema = "tarnel/" + mac.to_decimal_string() + "/muestras";
  ASSERT_TRUE(test::eventually([&] { return static_cast<bool>(todas_en_orden(sub.posiciones(tema), N)); }));
  for (const auto& m : sub.del_tema(tema)) {
    EXPECT_LE(m.carga.size(), 65536U);
  }
  const std::size_t conexiones = lineas_con(log, "MQTT conectado a");
  const std::size_t avisos = lineas_con(log, "El servidor MQTT rechaza mensajes de ");
  if (GetParam().mqtt5) {
    EXPECT_EQ(conexiones, 1U) << "nothing was dropped";
    EXPECT_EQ(avisos, 0U);
  } else {
    EXPECT_EQ(avisos, 1U);
    EXPECT_EQ(lineas_con(log, " bytes; se envían lotes de 250 muestras"), 1U);
    EXPECT_LE(conexiones, 4U);
  }
}

INSTANTIATE_TEST_SUITE_P(Protocolos, TamanoMaximo,
                         ::testing::Values(CasoTamano{"mqtt5", true}, CasoTamano{"mqtt311", false}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// A site's access list lets Tarnel publish its own topics only: the refused
// discovery configs are said once and the samples go on.
TEST(Reconexion, MessagesTheBrokerRefusesAreSaidOnceAndTheSamplesGoOn) {
  EntornoMqtt e({.tls = false,
                 .usuario = std::nullopt,
                 .max_packet_size = std::nullopt,
                 .acl = "topic readwrite tarnel/#\n",
                 .cola_sin_limite = false});
  const Mac mac = mac_n(5);
  e.store.put(mac, registrador(mac, "Cinco", true, 1200));
  Registro log;
  PublicadorMqtt p(e.store, e.ajustes, {.reloj = {}, .log = log.fn()});
  p.start();
  ASSERT_TRUE(test::eventually([&] { return marca_guardada(e.store.ruta_bd(), mac) == 1199; }));
  p.stop();
  EXPECT_EQ(lineas_con(log, "MQTT | 127.0.0.1 rechaza un mensaje: no autorizado"), 1U);
  EXPECT_EQ(lineas_con(log, "MQTT conectado a"), 1U);
}

}  // namespace
}  // namespace tarnel

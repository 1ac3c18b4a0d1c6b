// Home Assistant and several PCs: what the discovery configs say of the
// logger, the PC and how long a value holds; the retained topics of earlier
// settings emptied; a logger heard by two PCs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "publish/PublicadorMqtt.h"
#include "publish/publish_support.h"
#include "support/eventually.h"

namespace tarnel {
namespace {

using test::EntornoMqtt;
using test::json;
using test::mac_n;
using test::marca_guardada;
using test::registrador;
using test::Registro;
using test::SuscriptorMqtt;
using ::testing::HasSubstr;

// A check-in at that Unix time, as the engine notes and stores it.
void checkin(MapaStore& store, const Mac& mac, std::int64_t unix_seconds) {
  const auto lock = store.bloquear();
  const auto d = store.obtener(mac);
  d->anotar_escucha(unix_seconds, 2816, true);
  store.guardar_dispositivo(*d);
}

// The value of `clave` in the last config retained on `tema` (-1: none yet).
std::int64_t entero_en(const SuscriptorMqtt& sub, const std::string& tema, const char* clave) {
  const auto ultimo = sub.ultimo(tema);
  if (!ultimo || ultimo->empty()) {
    return -1;
  }
  const auto d = json(*ultimo);
  return d.HasMember(clave) ? d[clave].GetInt64() : -1;
}

TEST(HomeAssistant, ConfigsNameTheLoggerThePcAndHowLongAValueHolds) {
  EntornoMqtt e;
  const Mac mac = mac_n(20);
  e.store.put(mac, registrador(mac, "Cámara", true, 10));
  SuscriptorMqtt sub(e.broker.puerto(), "sub-ha");
  ASSERT_TRUE(test::eventually([&] { return sub.suscrito(); }));
  PublicadorMqtt p(e.store, e.ajustes);
  e.store.observar(p.observador());
  p.start();
  const std::string id = mac.to_decimal_string();
  const std::string temperatura = "homeassistant/sensor/tarnel_" + id + "_temperatura/config";
  const std::string bateria = "homeassistant/sensor/tarnel_" + id + "_bateria/config";
  const std::string equipo = "homeassistant/binary_sensor/tarnel_pc1_conexion/config";
  ASSERT_TRUE(test::eventually([&] { return sub.ultimo(temperatura) && sub.ultimo(bateria) && sub.ultimo(equipo); }));

  const auto config = json(*sub.ultimo(temperatura));
  EXPECT_EQ(config["unique_id"].GetString(), "tarnel_" + id + "_temperatura");
  EXPECT_EQ(config["device"]["serial_number"].GetString(), id);
  EXPECT_STREQ(config["device"]["via_device"].GetString(), "tarnel_pc1");
  EXPECT_STREQ(config["origin"]["name"].GetString(), "Tarnel");
  EXPECT_STREQ(config["origin"]["sw_version"].GetString(), "2.3.1");
  EXPECT_FALSE(config.HasMember("entity_category"));
  EXPECT_STREQ(json(*sub.ultimo(bateria))["entity_category"].GetString(), "diagnostic");
  // The PC is a device of its own: its connection, from the availability topic.
  const auto pc = json(*sub.ultimo(equipo));
  EXPECT_STREQ(pc["device"]["identifiers"][0].GetString(), "tarnel_pc1");
  EXPECT_STREQ(pc["device"]["sw_version"].GetString(), "2.3.1");
  EXPECT_STREQ(pc["state_topic"].GetString(), "tarnel/pc1/disponible");
  EXPECT_STREQ(pc["device_class"].GetString(), "connectivity");

  // How long a value holds follows the check-ins: three hours while their
  // interval is unknown, three intervals once two were seen, at least 15
  // minutes, unchanged by a minute of jitter.
  struct Paso {
    std::int64_t hora;  // of the check-in, from T0
    std::int64_t expira;
  };
  EXPECT_EQ(entero_en(sub, temperatura, "expire_after"), 3 * 3600);
  for (const Paso& paso : {Paso{0, 3 * 3600}, Paso{1800, 3 * 1800}, Paso{3660, 3 * 1800}, Paso{3720, 15 * 60}}) {
    checkin(e.store, mac, test::T0 + paso.hora);
    EXPECT_TRUE(test::eventually([&] { return entero_en(sub, temperatura, "expire_after") == paso.expira; }))
        << paso.hora << ": " << entero_en(sub, temperatura, "expire_after");
  }
  // The interval survives a restart of the publisher.
  p.stop();
  PublicadorMqtt otra_vez(e.store, e.ajustes);
  otra_vez.start();
  SuscriptorMqtt tarde(e.broker.puerto(), "sub-ha-tarde");
  EXPECT_TRUE(test::eventually([&] { return entero_en(tarde, temperatura, "expire_after") == 15 * 60; }));
}

TEST(HomeAssistant, AnotherTopicPrefixKeepsItsOwnUniqueIds) {
  EntornoMqtt e;
  const Mac mac = mac_n(21);
  e.store.put(mac, registrador(mac, "Norte", false, 3));
  e.ajustes.prefijo = "planta/norte";
  SuscriptorMqtt sub(e.broker.puerto(), "sub-prefijo");
  ASSERT_TRUE(test::eventually([&] { return sub.suscrito(); }));
  PublicadorMqtt p(e.store, e.ajustes);
  p.start();
  const std::string tema = "homeassistant/sensor/tarnel_planta_norte_" + mac.to_decimal_string() + "_temperatura/config";
  ASSERT_TRUE(test::eventually([&] { return sub.ultimo(tema).has_value(); }));
  const auto config = json(*sub.ultimo(tema));
  EXPECT_EQ(config["unique_id"].GetString(), "tarnel_planta_norte_" + mac.to_decimal_string() + "_temperatura");
  EXPECT_EQ(config["state_topic"].GetString(), "planta/norte/" + mac.to_decimal_string() + "/estado");
  EXPECT_TRUE(sub.ultimo("homeassistant/binary_sensor/tarnel_planta_norte_pc1_conexion/config"));
}

// What a client that connects now finds retained: topic → payload, empty ones left out.
std::map<std::string, std::string> retenidos(int puerto, const std::string& id) {
  SuscriptorMqtt tarde(puerto, id);
  EXPECT_TRUE(test::eventually([&] { return tarde.suscrito(); }));
  tarde.publicar("prueba/fin", "fin");
  EXPECT_TRUE(test::eventually([&] { return tarde.ultimo("prueba/fin").has_value(); }));
  std::map<std::string, std::string> out;
  for (const auto& m : tarde.mensajes()) {
    if (m.retenido && !m.carga.empty()) {
      out[m.tema] = m.carga;
    }
  }
  return out;
}

// Publishing under one set of settings, then under the next: whatever the
// earlier ones left retained and the new ones do not publish is emptied.
TEST(HomeAssistant, RetainedTopicsOfEarlierSettingsAreEmptied) {
  EntornoMqtt e;
  const Mac mac = mac_n(22);
  const std::string id = mac.to_decimal_string();
  e.store.put(mac, registrador(mac, "Sala", false, 5));
  int ronda = 0;
  const auto publicar_con = [&](const AjustesMqtt& ajustes) {
    // A session of its own: a resumed one would hand over the last run's messages again.
    SuscriptorMqtt sub(e.broker.puerto(), "sub-ronda-" + std::to_string(++ronda));
    ASSERT_TRUE(test::eventually([&] { return sub.suscrito(); }));
    PublicadorMqtt p(e.store, ajustes);
    p.start();
    // An estado of this run, not the one an earlier run left retained: the
    // emptying went out before it.
    ASSERT_TRUE(test::eventually([&] {
      const auto estados = sub.del_tema(ajustes.prefijo + "/" + id + "/estado");
      return std::any_of(estados.begin(), estados.end(), [](const auto& m) { return !m.retenido; });
    }));
    p.stop();
  };
  publicar_con(e.ajustes);
  const auto primeros = retenidos(e.broker.puerto(), "sub-primeros");
  EXPECT_TRUE(primeros.contains("tarnel/pc1/disponible"));
  EXPECT_TRUE(primeros.contains("homeassistant/sensor/tarnel_" + id + "_temperatura/config"));

  AjustesMqtt otra = e.ajustes;
  otra.instancia = "pc2";
  publicar_con(otra);
  auto ahora = retenidos(e.broker.puerto(), "sub-instancia");
  EXPECT_FALSE(ahora.contains("tarnel/pc1/disponible")) << "the old instance's availability";
  EXPECT_TRUE(ahora.contains("tarnel/pc2/disponible"));
  EXPECT_FALSE(ahora.contains("homeassistant/binary_sensor/tarnel_pc1_conexion/config"));
  EXPECT_TRUE(ahora.contains("homeassistant/binary_sensor/tarnel_pc2_conexion/config"));

  otra.prefijo = "planta";
  publicar_con(otra);
  ahora = retenidos(e.broker.puerto(), "sub-prefijo");
  EXPECT_FALSE(ahora.contains("tarnel/" + id + "/estado")) << "the old prefix's estado";
  EXPECT_FALSE(ahora.contains("tarnel/pc2/disponible"));
  EXPECT_FALSE(ahora.contains("homeassistant/sensor/tarnel_" + id + "_temperatura/config"));
  EXPECT_TRUE(ahora.contains("planta/" + id + "/estado"));
  EXPECT_TRUE(ahora.contains("homeassistant/sensor/tarnel_planta_" + id + "_temperatura/config"));

  otra.home_assistant = false;
  publicar_con(otra);
  ahora = retenidos(e.broker.puerto(), "sub-sin-ha");
  for (const auto& [tema, carga] : ahora) {
    EXPECT_THAT(tema, ::testing::Not(::testing::StartsWith("homeassistant/"))) << "left: " << tema;
  }
  EXPECT_EQ(ahora.size(), 2U) << "planta/pc2/disponible and the estado";
}

// One logger within reach of two PCs: each payload says which PC sent it,
// and taking over the other's config is said with both names.
TEST(HomeAssistant, ALoggerHeardByTwoInstances) {
  EntornoMqtt e;
  const Mac mac = mac_n(23);
  e.store.put(mac, registrador(mac, "Pasillo", false, 4));
  test::TempDir otra_carpeta;
  MapaStore otra_store(otra_carpeta / "tarnel.db");
  otra_store.cargar();
  otra_store.put(mac, registrador(mac, "Pasillo", false, 4));
  SuscriptorMqtt sub(e.broker.puerto(), "sub-dos");
  ASSERT_TRUE(test::eventually([&] { return sub.suscrito(); }));
  AjustesMqtt ajustes_b = e.ajustes;
  ajustes_b.instancia = "pc2";
  const std::string config = "homeassistant/sensor/tarnel_" + mac.to_decimal_string() + "_temperatura/config";
  {
    PublicadorMqtt b(otra_store, ajustes_b);
    b.start();
    ASSERT_TRUE(test::eventually([&] {
      const auto c = sub.ultimo(config);
      return c && c->find("pc2/disponible") != std::string::npos;
    }));
    b.stop();
  }
  Registro log;
  PublicadorMqtt a(e.store, e.ajustes, {.reloj = {}, .log = log.fn()});
  a.start();
  ASSERT_TRUE(test::eventually([&] { return marca_guardada(e.store.ruta_bd(), mac) == 3; }));
  ASSERT_TRUE(test::eventually([&] {
    return log.contiene("MQTT | El registrador " + mac.to_decimal_string() +
                        " lo publica también la instancia pc2; Home Assistant lo recibe ahora de la instancia pc1");
  })) << log.texto();
  a.stop();
  EXPECT_EQ(std::count_if(log.lineas.begin(), log.lineas.end(),
                          [](const std::string& l) { return l.find("lo publica también") != std::string::npos; }),
            1);

  const std::string base = "tarnel/" + mac.to_decimal_string();
  EXPECT_STREQ(json(*sub.ultimo(base + "/estado"))["instancia"].GetString(), "pc1");
  const auto lotes = sub.del_tema(base + "/muestras");
  ASSERT_FALSE(lotes.empty());
  EXPECT_STREQ(json(lotes.front().carga)["instancia"].GetString(), "pc2");
  EXPECT_STREQ(json(lotes.back().carga)["instancia"].GetString(), "pc1");
}

}  // namespace
}  // namespace tarnel

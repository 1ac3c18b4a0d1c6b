/*
 * Exercises PublicadorMqtt end to end: a test puts loggers and samples in a store, the publisher
 * sends them to a broker, and a subscriber on that broker shows what arrived. Most tests confirm
 * the subscription before start, because samples are not retained and a late subscriber would miss
 * them. The publisher works while the test goes on, so results are awaited with eventually. The
 * mark read by marca_guardada is the last position acknowledged, kept in the store's database, and
 * tells when a backlog is through. The last tests cover refused connections and the pauses between
 * attempts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "publish/PublicadorMqtt.h"
#include "publish/publish_support.h"
#include "support/ManualClock.h"
#include "support/eventually.h"

namespace tarnel {
namespace {

using test::EntornoMqtt;
using test::json;
using test::mac_n;
using test::marca_guardada;
using test::muestra;
using test::registrador;
using test::Registro;
using test::SuscriptorMqtt;
using test::T0;
using test::todas_en_orden;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// A download as the engine stores it: the device, its blocks, then the check-in.
void descarga_simulada(MapaStore& store, const std::shared_ptr<Dispositivo>& d, std::vector<DatoT> muestras) {
  // Held from the first put to the final save, so the device, its samples and its check-in are
  // changed as one sequence. The store's own methods are called with the lock already taken.
  const auto lock = store.bloquear();
  store.put(d->get_mac(), d);
  std::vector<std::int64_t> posiciones;
  for (std::size_t i = 0; i < muestras.size(); ++i) {
    // A sample's index becomes its position: four samples get 0 to 3, the values later expected as
    // "posicion" in the payload.
    d->datos_tree.agregar_dato(muestras[i], static_cast<std::int64_t>(i));
    posiciones.push_back(static_cast<std::int64_t>(i));
  }
  // One past the last stored position: 4 when positions 0 to 3 are there.
  d->configuracion.puntero_flash_ext_dato = static_cast<std::int64_t>(muestras.size());
  store.guardar_datos(*d, posiciones);
  // Raw temperatures are in 1/128 °C and raw humidity in hundredths: 2880 / 128 = 22.5 °C and 5123
  // is 51.23 %. A logger without humidity carries 65535, which the payload must turn into null.
  d->set_ultima_lectura(DatoT::actual(2880, d->configuracion.es_dispositivo_temp_hum() ? 5123 : 65535));
  d->set_ultima_sincro();
  d->configuracion.lectura_bat = BATERIA_LLENA;
  store.guardar_dispositivo(*d);
}

TEST(PublicadorMqtt, TopicsAndPayloadsOfBothLoggerKindsAfterADownload) {
  EntornoMqtt e;
  SuscriptorMqtt sub(e.broker.puerto(), "sub-payloads");
  ASSERT_TRUE(test::eventually([&] { return sub.suscrito(); }));
  PublicadorMqtt publicador(e.store, e.ajustes);
  // The observer is registered and the publisher started before the downloads, so the loggers
  // below are stored while it is already running.
  e.store.observar(publicador.observador());
  publicador.start();

  const Mac temp = mac_n(1);
  const Mac hum = mac_n(2);
  // Two samples without a usable reading or time: 32767 is 0x7FFF, which must come out as a null
  // temperature with an error text, and the period mark has -2 for its time, which must come out
  // as a null "ts".
  DatoT error = muestra(32767, T0 + 120, true);
  DatoT marca = muestra(2816, -2, false);
  marca.timestamp_marca_nuevo_periodo = true;
  descarga_simulada(e.store, registrador(temp, "Cámara 1", false),
                    {muestra(2816, T0, true), muestra(2880, T0 + 60, true), error, marca});
  descarga_simulada(e.store, registrador(hum, "Cámara 2", true),
                    {muestra(2816, T0, true, 5123), muestra(-640, T0 + 60, true, 9999)});

  const std::string p = "tarnel/" + temp.to_decimal_string();
  const std::string q = "tarnel/" + hum.to_decimal_string();
  // Both counts must be reached before the checks below, which take front() of each topic and
  // index its samples up to 3. They rely on a logger's samples travelling together in its first
  // batch.
  ASSERT_TRUE(test::eventually(
      [&] { return sub.posiciones(p + "/muestras").size() == 4 && sub.posiciones(q + "/muestras").size() == 2; }));
  ASSERT_TRUE(test::eventually([&] { return sub.ultimo(p + "/estado") && sub.ultimo(q + "/estado"); }));

  EXPECT_EQ(sub.ultimo("tarnel/pc1/disponible"), "online");

  const auto estado_t = json(*sub.ultimo(p + "/estado"));
  EXPECT_STREQ(estado_t["nombre"].GetString(), "Cámara 1");
  EXPECT_STREQ(estado_t["tipo"].GetString(), "Temperatura");
  EXPECT_DOUBLE_EQ(estado_t["temperatura"].GetDouble(), 22.5);
  EXPECT_TRUE(estado_t["humedad"].IsNull());
  EXPECT_EQ(estado_t["bateria"].GetInt(), 100);
  EXPECT_DOUBLE_EQ(estado_t["umbral_alta"].GetDouble(), 30.0);
  EXPECT_DOUBLE_EQ(estado_t["umbral_baja"].GetDouble(), 0.0);
  // The check-in time is set without an argument and cannot be known in advance, so its shape is
  // checked: date, time and a numeric offset. MatchesRegex has to match the whole string, so
  // trailing text would fail too.
  EXPECT_THAT(estado_t["ultima_sincro"].GetString(), MatchesRegex("20[0-9-]{8}T[0-9:]{8}[+-][0-9]{2}:[0-9]{2}"));
  EXPECT_TRUE(estado_t["historial_completo"].GetBool());
  const auto estado_h = json(*sub.ultimo(q + "/estado"));
  EXPECT_STREQ(estado_h["tipo"].GetString(), "Temp-Hum");
  EXPECT_DOUBLE_EQ(estado_h["humedad"].GetDouble(), 51.23);

  const auto lote_t = json(sub.del_tema(p + "/muestras").front().carga);
  EXPECT_EQ(lote_t["mac"].GetString(), temp.to_decimal_string());
  const auto& m0 = lote_t["muestras"][0];
  EXPECT_EQ(m0["posicion"].GetInt64(), 0);
  EXPECT_EQ(m0["ts"].GetInt64(), T0);
  // The text is local time with its offset, so this expectation holds where the process's time
  // zone is at +01:00 at T0.
  EXPECT_STREQ(m0["hora"].GetString(), "2025-03-17T14:00:00+01:00");
  // The raw value goes out beside the converted one: 2816 / 128 = 22.0 °C here, and -640 / 128 =
  // -5.0 °C in the other logger's second sample.
  EXPECT_DOUBLE_EQ(m0["temperatura"].GetDouble(), 22.0);
  EXPECT_TRUE(m0["humedad"].IsNull());
  EXPECT_EQ(m0["temperatura_raw"].GetInt(), 2816);
  EXPECT_EQ(m0["humedad_raw"].GetInt(), 65535);
  EXPECT_TRUE(m0["real"].GetBool());
  EXPECT_FALSE(m0["marca"].GetBool());
  EXPECT_FALSE(m0.HasMember("error_sensor"));
  const auto& m2 = lote_t["muestras"][2];
  EXPECT_TRUE(m2["temperatura"].IsNull());
  EXPECT_THAT(m2["error_sensor"].GetString(), HasSubstr("Error sensor 0x7FFF: "));
  const auto& m3 = lote_t["muestras"][3];
  EXPECT_TRUE(m3["marca"].GetBool());
  EXPECT_TRUE(m3["ts"].IsNull());

  const auto lote_h = json(sub.del_tema(q + "/muestras").front().carga);
  EXPECT_DOUBLE_EQ(lote_h["muestras"][0]["humedad"].GetDouble(), 51.23);
  EXPECT_EQ(lote_h["muestras"][0]["humedad_raw"].GetInt(), 5123);
  EXPECT_DOUBLE_EQ(lote_h["muestras"][1]["temperatura"].GetDouble(), -5.0);

  // Discovery: temperature and battery for both, humidity only where there is one.
  const std::string ha = "homeassistant/sensor/tarnel_";
  ASSERT_TRUE(
      test::eventually([&] { return sub.ultimo(ha + hum.to_decimal_string() + "_humedad/config").has_value(); }));
  // An absence cannot be awaited, so it is read after the humidity config of the logger that has
  // one has arrived.
  EXPECT_FALSE(sub.ultimo(ha + temp.to_decimal_string() + "_humedad/config"));
  const auto config = json(*sub.ultimo(ha + temp.to_decimal_string() + "_temperatura/config"));
  EXPECT_STREQ(config["device_class"].GetString(), "temperature");
  EXPECT_STREQ(config["unit_of_measurement"].GetString(), "°C");
  EXPECT_STREQ(config["state_class"].GetString(), "measurement");
  EXPECT_EQ(config["state_topic"].GetString(), p + "/estado");
  EXPECT_STREQ(config["value_template"].GetString(), "{{ value_json.temperatura }}");
  // The state topic belongs to the logger but the availability topic to the instance: one
  // "offline" there covers the loggers this PC publishes.
  EXPECT_STREQ(config["availability_topic"].GetString(), "tarnel/pc1/disponible");
  EXPECT_EQ(config["device"]["identifiers"][0].GetString(), "tarnel_" + temp.to_decimal_string());
  EXPECT_STREQ(config["device"]["name"].GetString(), "Cámara 1");
  EXPECT_STREQ(config["device"]["manufacturer"].GetString(), "Tarnel");
  const auto bateria = json(*sub.ultimo(ha + hum.to_decimal_string() + "_bateria/config"));
  EXPECT_STREQ(bateria["device_class"].GetString(), "battery");
  EXPECT_STREQ(bateria["unit_of_measurement"].GetString(), "%");

  // What a client connecting later finds retained; samples are not retained.
  SuscriptorMqtt tarde(e.broker.puerto(), "sub-tarde");
  ASSERT_TRUE(test::eventually([&] { return tarde.ultimo(p + "/estado") && tarde.ultimo("tarnel/pc1/disponible"); }));
  // The broker sets the retain flag on what it had kept before the client subscribed. A message
  // without it here would be one published live, and a samples topic would mean that history is
  // being retained.
  for (const auto& m : tarde.mensajes()) {
    EXPECT_TRUE(m.retenido) << m.tema;
    EXPECT_THAT(m.tema, ::testing::Not(HasSubstr("/muestras")));
  }

  // A clean close says so on the availability topic.
  publicador.stop();
  EXPECT_TRUE(test::eventually([&] { return sub.ultimo("tarnel/pc1/disponible") == "offline"; }));
}

TEST(PublicadorMqtt, EstadoFollowsRenamesAndDiscoveryIsClearedOnDelete) {
  EntornoMqtt e;
  SuscriptorMqtt sub(e.broker.puerto(), "sub-borrado");
  ASSERT_TRUE(test::eventually([&] { return sub.suscrito(); }));
  const Mac mac = mac_n(3);
  // Stored before the observer is registered, so the publisher has to find this logger in the
  // store when it starts, with no notice of a change.
  e.store.put(mac, registrador(mac, "Antes", true, 10));
  // Discovery under a prefix of the site's own.
  e.ajustes.discovery_prefijo = "ha/planta";
  PublicadorMqtt publicador(e.store, e.ajustes);
  e.store.observar(publicador.observador());
  publicador.start();
  const std::string estado = "tarnel/" + mac.to_decimal_string() + "/estado";
  const std::string config = "ha/planta/sensor/tarnel_" + mac.to_decimal_string() + "_humedad/config";
  ASSERT_TRUE(test::eventually([&] { return sub.ultimo(config).has_value(); }));

  {
    // The braces release the lock before the waiting below, so that the publisher is not kept from
    // the store while this thread waits for its messages.
    const auto lock = e.store.bloquear();
    const auto d = e.store.obtener(mac);
    d->configuracion.set_nombre("Después");
    d->configuracion.umbral_alarma_temp_alta = 640;  // 5 °C
    // Setting the fields changes the device in memory; it is this save that tells the store, and
    // through it the observer, that there is something to publish.
    e.store.guardar_dispositivo(*d);
  }
  // An estado with the old name may already have arrived, so the wait looks for the new name and
  // not just for a message. The threshold was changed under the same lock and save, so it can be
  // checked right after.
  ASSERT_TRUE(test::eventually([&] {
    const auto ultimo = sub.ultimo(estado);
    return ultimo && ultimo->find(R"("nombre":"Después")") != std::string::npos;
  }));
  EXPECT_DOUBLE_EQ(json(*sub.ultimo(estado))["umbral_alta"].GetDouble(), 5.0);
  // Matching on to "model" ties the name to the device block, as a config may hold other "name"
  // keys. The text depends on the order in which the keys are written.
  EXPECT_TRUE(
      test::eventually([&] { return sub.ultimo(config)->find(R"("name":"Después","model")") != std::string::npos; }));

  e.store.remove(mac);
  // An empty retained payload is how MQTT removes a retained message. A client already subscribed
  // receives it as "", which differs from an empty optional, where nothing came on the topic; a
  // later client gets nothing.
  ASSERT_TRUE(test::eventually([&] { return sub.ultimo(config) == ""; }));
  EXPECT_TRUE(test::eventually([&] { return sub.ultimo(estado) == ""; }));
  publicador.stop();
  // Nothing of it stays retained for the next client.
  SuscriptorMqtt tarde(e.broker.puerto(), "sub-borrado-tarde");
  // The availability topic stays retained after the stop. Its arrival shows that this client is
  // receiving retained messages, which gives the two absence checks below their meaning.
  ASSERT_TRUE(test::eventually([&] { return tarde.ultimo("tarnel/pc1/disponible").has_value(); }));
  EXPECT_FALSE(tarde.ultimo(config));
  EXPECT_FALSE(tarde.ultimo(estado));
}

TEST(PublicadorMqtt, AlarmsGoToTheDeviceOrTheInstallation) {
  EntornoMqtt e;
  SuscriptorMqtt sub(e.broker.puerto(), "sub-alarmas");
  ASSERT_TRUE(test::eventually([&] { return sub.suscrito(); }));
  PublicadorMqtt publicador(e.store, e.ajustes);
  // Its clock at the alarms' time: they are not old.
  DifusorAvisos difusor({}, std::make_shared<test::ManualClock>(1000.0, T0));
  difusor.anadir_canal(publicador.canal_avisos());
  difusor.iniciar();
  // Sent before the connection exists: the attempt waits for it.
  difusor.enviar({.tipo = TipoAviso::temperatura, .texto = "Alarma en Cámara 1: 31.0ºC", .hora = T0, .mac = mac_n(4)});
  // Without a mac the alarm belongs to no logger and must go to the instance's topic,
  // tarnel/pc1/alarmas, instead of one with a logger's number.
  difusor.enviar({.tipo = TipoAviso::inactividad, .texto = "Sin receptor", .hora = T0 + 60, .mac = std::nullopt});
  publicador.start();

  const std::string del_registrador = "tarnel/" + mac_n(4).to_decimal_string() + "/alarmas";
  ASSERT_TRUE(test::eventually([&] { return sub.ultimo(del_registrador) && sub.ultimo("tarnel/pc1/alarmas"); }));
  const auto alarma = json(*sub.ultimo(del_registrador));
  EXPECT_STREQ(alarma["tipo"].GetString(), "temperatura");
  EXPECT_STREQ(alarma["texto"].GetString(), "Alarma en Cámara 1: 31.0ºC");
  EXPECT_STREQ(alarma["hora"].GetString(), "2025-03-17T14:00:00+01:00");
  EXPECT_STREQ(json(*sub.ultimo("tarnel/pc1/alarmas"))["tipo"].GetString(), "inactividad");
  EXPECT_FALSE(sub.del_tema(del_registrador).front().retenido);
  // Confirmed by the broker: nothing waits in the outbox.
  EXPECT_TRUE(test::eventually([&] { return difusor.pendientes().empty(); }));
}

// The audit record's seals: an anchor outside the PC, retained, the newest
// replacing the one before, kept by the broker for later subscribers.
TEST(PublicadorMqtt, TheRecordsHeadsAreRetainedUnderTheInstance) {
  EntornoMqtt e;
  const std::string cabeza(64, 'a');
  const std::string dispositivos(64, 'b');
  {
    // The publisher lives in this block alone, so by the time the later subscriber connects the
    // broker is the one place the head can come from.
    PublicadorMqtt publicador(e.store, e.ajustes);
    // Given before the connection: it goes out once connected.
    publicador.publicar_cadena(carga_cadena(cabeza, dispositivos, 7, T0, true));
    publicador.start();
    SuscriptorMqtt sub(e.broker.puerto(), "sub-cadena");
    ASSERT_TRUE(test::eventually([&] { return sub.ultimo("tarnel/pc1/cadena").has_value(); }));
    const auto c = json(*sub.ultimo("tarnel/pc1/cadena"));
    EXPECT_EQ(std::string(c["cabeza"].GetString()), cabeza);
    EXPECT_EQ(std::string(c["dispositivos"].GetString()), dispositivos);
    EXPECT_EQ(c["sello"].GetInt64(), 7);
    EXPECT_STREQ(c["hora"].GetString(), "2025-03-17T14:00:00+01:00");
    EXPECT_TRUE(c["firmado"].GetBool());
    publicador.publicar_cadena(carga_cadena(std::string(64, 'c'), dispositivos, 8, T0 + 3600, true));
    // A client that stays connected sees both heads, 7 and then 8. Waiting for the second before
    // stopping makes sure that the broker has it to retain.
    ASSERT_TRUE(test::eventually([&] { return sub.del_tema("tarnel/pc1/cadena").size() == 2; }));
    publicador.stop();
  }
  // A later subscriber finds the newest, which the stop left in place.
  SuscriptorMqtt tarde(e.broker.puerto(), "sub-tarde");
  ASSERT_TRUE(test::eventually([&] { return tarde.ultimo("tarnel/pc1/cadena").has_value(); }));
  EXPECT_EQ(json(*tarde.ultimo("tarnel/pc1/cadena"))["sello"].GetInt64(), 8);
}

TEST(PublicadorMqtt, AnAlarmIsDeliveredOnlyOnceTheBrokerAcknowledgesIt) {
  EntornoMqtt e;
  // Asked by a delivery to learn whether its sender has given up; false lets it go on waiting.
  const CanalAvisos::Cancelado nunca = [] { return false; };
  const Aviso aviso{.tipo = TipoAviso::bateria, .texto = "Batería", .hora = T0, .mac = mac_n(4)};
  std::optional<Entrega> sin_publicador;
  {
    PublicadorMqtt publicador(e.store, e.ajustes);
    const CanalAvisos canal = publicador.canal_avisos();
    // destinos turns an alarm into topics and entregar sends it to one of them, so each
    // destination has an outcome of its own.
    EXPECT_EQ(canal.destinos(aviso), std::vector<std::string>{"tarnel/" + mac_n(4).to_decimal_string() + "/alarmas"});
    publicador.start();
    // Nothing waits for the connection after start: entregar itself has to wait for it and then
    // for the broker's acknowledgement before it answers entregado.
    EXPECT_EQ(canal.entregar(canal.destinos(aviso).front(), aviso, nunca), Entrega::entregado);
    // Given up by its sender (the outbox stopping): to be tried again.
    EXPECT_EQ(canal.entregar("tarnel/x/alarmas", aviso, [] { return true; }), Entrega::reintentar);
    // Stopped but still in scope. The delivery that follows uses nunca, which does not cancel, so
    // it must return by itself once the publisher has stopped or the test would hang.
    publicador.stop();
    // A channel kept after its publisher went: never delivered by it.
    sin_publicador = canal.entregar("tarnel/x/alarmas", aviso, nunca);
  }
  EXPECT_EQ(sin_publicador, Entrega::reintentar);
}

TEST(PublicadorMqtt, BrokerStoppedMidBacklogLosesNothing) {
  EntornoMqtt e;
  const Mac grande = mac_n(5);
  const Mac pequeno = mac_n(6);
  constexpr std::int64_t N = 100000;
  e.store.put(grande, registrador(grande, "Grande", false, N));
  e.store.put(pequeno, registrador(pequeno, "Pequeño", true, 700));
  SuscriptorMqtt sub(e.broker.puerto(), "sub-corte");
  ASSERT_TRUE(test::eventually([&] { return sub.suscrito(); }));
  Registro log;
  PublicadorMqtt publicador(e.store, e.ajustes, {.reloj = {}, .log = log.fn()});
  e.store.observar(publicador.observador());
  publicador.start();

  const std::string tema = "tarnel/" + grande.to_decimal_string() + "/muestras";
  // Cutting after 10000 of 100000 samples leaves most of the backlog to send, so the stop falls in
  // the middle of it.
  ASSERT_TRUE(test::eventually([&] { return sub.posiciones(tema).size() >= 10000; }, std::chrono::seconds(60)));
  e.broker.parar();
  // The broker comes back only once the publisher has noticed the loss; restarted sooner, the test
  // might not go through a failed connection at all.
  ASSERT_TRUE(test::eventually([&] { return !publicador.conectado(); }));
  EXPECT_LT(sub.posiciones(tema).size(), static_cast<std::size_t>(N)) << "the cut came too late to show anything";
  e.broker.arrancar();

  // Distinct positions are counted because a batch sent but not acknowledged before the cut goes
  // out again and may arrive twice.
  ASSERT_TRUE(test::eventually(
      [&] {
        const auto llegadas = sub.posiciones(tema);
        return std::set<std::int64_t>(llegadas.begin(), llegadas.end()).size() == N;
      },
      std::chrono::seconds(120)));
  EXPECT_TRUE(todas_en_orden(sub.posiciones(tema), N));
  EXPECT_TRUE(todas_en_orden(sub.posiciones("tarnel/" + pequeno.to_decimal_string() + "/muestras"), 700));
  EXPECT_TRUE(log.contiene("MQTT conectado a 127.0.0.1:" + std::to_string(e.broker.puerto())));
  // Positions start at 0, so a fully acknowledged history of 100000 samples leaves the mark at
  // 99999.
  EXPECT_TRUE(test::eventually([&] { return marca_guardada(e.store.ruta_bd(), grande) == N - 1; }));
  // The loss and the failed attempts while the broker was away, in Spanish.
  EXPECT_TRUE(log.contiene("127.0.0.1:" + std::to_string(e.broker.puerto()) + ": ")) << log.texto();
  // Words from the English messages of the system and the libraries: finding one in the log means
  // that such a text was passed on untranslated.
  for (const char* ingles : {"connection", "Connection", "Broken pipe", "refused", "error"}) {
    EXPECT_FALSE(log.contiene(ingles)) << log.texto();
  }
}

TEST(PublicadorMqtt, SamplesStoredBelowWhatWasAcknowledgedGoOutAgain) {
  EntornoMqtt e;
  SuscriptorMqtt sub(e.broker.puerto(), "sub-hueco");
  ASSERT_TRUE(test::eventually([&] { return sub.suscrito(); }));
  const Mac mac = mac_n(7);
  auto d = registrador(mac, "Hueco", false, 0);
  // Stores positions 0 to 4 and 10 to 19, leaving 5 to 9 as a hole.
  for (std::int64_t p = 0; p < 20; ++p) {
    if (p < 5 || p >= 10) {
      d->datos_tree.agregar_dato(muestra(2816, T0 + 60 * p, true), p);
    }
  }
  e.store.put(mac, d);
  PublicadorMqtt publicador(e.store, e.ajustes);
  e.store.observar(publicador.observador());
  publicador.start();
  const std::string tema = "tarnel/" + mac.to_decimal_string() + "/muestras";
  // The mark reaches 19 in spite of the hole: it is the highest position acknowledged, not a count
  // of samples, which would be 15.
  ASSERT_TRUE(test::eventually([&] { return marca_guardada(e.store.ruta_bd(), mac) == 19; }));

  {
    const auto lock = e.store.bloquear();
    std::vector<std::int64_t> posiciones;
    // These five lie below the mark, so sending just what is above it would leave them out; the
    // store's notice of the saved positions has to bring the publisher back to them.
    for (std::int64_t p = 5; p < 10; ++p) {
      d->datos_tree.agregar_dato(muestra(2900, T0 + 60 * p, true), p);
      posiciones.push_back(p);
    }
    e.store.guardar_datos(*d, posiciones);
  }
  ASSERT_TRUE(test::eventually([&] {
    const auto llegadas = sub.posiciones(tema);
    return std::set<std::int64_t>(llegadas.begin(), llegadas.end()).size() == 20;
  }));
  // Going back for 5 to 9 must not leave the mark at 9, or a later start would send 10 to 19
  // again.
  EXPECT_TRUE(test::eventually([&] { return marca_guardada(e.store.ruta_bd(), mac) == 19; }));
}

// Blocks stored one after another while the publisher runs, as a download
// stores them: each sample goes out once. A block's notice that the publisher
// collects after it already read that block is no rewrite of what went out.
TEST(PublicadorMqtt, ALiveDownloadGoesOutOnce) {
  EntornoMqtt e;
  SuscriptorMqtt sub(e.broker.puerto(), "sub-en-vivo");
  ASSERT_TRUE(test::eventually([&] { return sub.suscrito(); }));
  const Mac mac = mac_n(8);
  auto d = registrador(mac, "En vivo", false, 0);
  e.store.put(mac, d);
  // Messages of 100 samples do not line up with blocks of 234, so batch and block boundaries fall
  // in different places.
  PublicadorMqtt publicador(e.store, e.ajustes, {.reloj = {}, .log = {}, .muestras_por_mensaje = 100});
  e.store.observar(publicador.observador());
  publicador.start();
  ASSERT_TRUE(test::eventually([&] { return publicador.conectado(); }));

  constexpr std::int64_t BLOQUE = 234;
  constexpr std::int64_t N = 300 * BLOQUE;
  const auto guardar = [&](std::int64_t desde, std::int64_t hasta) {
    // Taken anew for each block, so the publisher can read between two of them and meet a notice
    // for a block it has already sent.
    const auto lock = e.store.bloquear();
    std::vector<std::int64_t> posiciones;
    for (std::int64_t p = desde; p < hasta; ++p) {
      d->datos_tree.agregar_dato(muestra(2816, T0 + 60 * p, true), p);
      posiciones.push_back(p);
    }
    e.store.guardar_datos(*d, posiciones);
  };
  for (std::int64_t p = 0; p < N; p += BLOQUE) {
    guardar(p, p + BLOQUE);
  }
  ASSERT_TRUE(
      test::eventually([&] { return marca_guardada(e.store.ruta_bd(), mac) == N - 1; }, std::chrono::seconds(60)));
  // One more sample behind the rest: once it arrived, everything sent before it has.
  guardar(N, N + 1);
  const std::string tema = "tarnel/" + mac.to_decimal_string() + "/muestras";
  ASSERT_TRUE(test::eventually([&] {
    const auto llegadas = sub.posiciones(tema);
    return std::find(llegadas.begin(), llegadas.end(), N) != llegadas.end();
  }));
  const auto llegadas = sub.posiciones(tema);
  EXPECT_TRUE(todas_en_orden(llegadas, N + 1));
  // Positions 0 to 70200 make 70201 arrivals. A single block sent twice would make 70435.
  EXPECT_EQ(llegadas.size(), static_cast<std::size_t>(N + 1)) << "samples went out more than once";
}

// One connection attempt: how the broker is set up, what the client is given, and the outcome.
struct CasoRechazo {
  const char* nombre;
  bool tls;
  bool ca_de_confianza;
  const char* clave;
  // Text the failure must contain; nullptr means that the connection must succeed.
  const char* error;
  // The host as typed (default 127.0.0.1, the address the broker's certificate names).
  const char* servidor = "127.0.0.1";
  // A CA file with these bytes instead of the broker's certificate.
  const char* ca_propio = nullptr;
};

void PrintTo(const CasoRechazo& caso, std::ostream* os) { *os << caso.nombre; }

class RechazoConexion : public ::testing::TestWithParam<CasoRechazo> {};

TEST_P(RechazoConexion, GivesTheSpanishErrorAndPublishesNothing) {
  const auto& caso = GetParam();
  // The broker accepts one user, tarnel with the password "bien"; a case fails on its password by
  // giving another.
  EntornoMqtt e({.tls = caso.tls, .usuario = std::pair<std::string, std::string>("tarnel", "bien")});
  const Mac mac = mac_n(8);
  e.store.put(mac, registrador(mac, "Uno", false, 5));
  e.ajustes.servidor = caso.servidor;
  e.ajustes.tls = caso.tls;
  e.ajustes.ca = caso.ca_de_confianza ? e.broker.ca().string() : "";
  // Takes precedence over ca_de_confianza. The stream is a temporary, closed at the end of its
  // statement, so the file is complete before the client reads it.
  if (caso.ca_propio != nullptr) {
    e.ajustes.ca = (e.carpeta / "ca.pem").string();
    std::ofstream(e.ajustes.ca) << caso.ca_propio;
  }
  e.ajustes.usuario = "tarnel";
  e.ajustes.contrasena = caso.clave;
  const std::string destino = std::string(caso.servidor) + ":" + std::to_string(e.broker.puerto());

  try {
    // The client alone is tried first, where the failure arrives as an exception; the publisher
    // further down must report the same cause in its log and in motivo_sin_conexion.
    ClienteMqtt cliente(e.ajustes, "prueba", {});
    cliente.conectar(std::nullopt, 10000);
    EXPECT_EQ(caso.error, nullptr) << "connected";
  } catch (const ErrorMqtt& error) {
    // Stops here when a case meant to connect has failed, because HasSubstr cannot be built from a
    // null pointer.
    ASSERT_NE(caso.error, nullptr) << error.what();
    EXPECT_THAT(error.what(), HasSubstr("No se pudo conectar con " + destino + ": "));
    EXPECT_THAT(error.what(), HasSubstr(caso.error));
  }
  if (caso.error == nullptr) {
    return;
  }
  // Connects with the right password and certificate whatever the case gives the publisher, so its
  // silence comes from the publisher and not from a failure of its own.
  SuscriptorMqtt sub(e.broker.puerto(), "sub-rechazo", caso.tls ? e.broker.ca().string() : "", "tarnel", "bien");
  ASSERT_TRUE(test::eventually([&] { return sub.suscrito(); }));
  Registro log;
  PublicadorMqtt publicador(e.store, e.ajustes, {.reloj = {}, .log = log.fn()});
  publicador.start();
  ASSERT_TRUE(test::eventually([&] { return log.contiene(caso.error); }));
  publicador.stop();
  EXPECT_FALSE(publicador.conectado());
  EXPECT_THAT(publicador.motivo_sin_conexion(), HasSubstr(caso.error));
  // The subscriber's own connection proves the broker was there; nothing came from the publisher.
  for (const auto& m : sub.mensajes()) {
    ADD_FAILURE() << "published " << m.tema;
  }
}

// The failures differ in where they arise: the login, the certificate's signer, the CA file
// itself, and the host name, where localhost reaches the same broker but its certificate names
// 127.0.0.1. The case names become part of the test names, so they are limited to letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Casos, RechazoConexion,
    ::testing::Values(
        CasoRechazo{"clave_incorrecta", false, false, "mal", "usuario o contraseña incorrectos"},
        CasoRechazo{"certificado_sin_confianza", true, false, "bien",
                    "el certificado del servidor no es de confianza (está firmado por sí mismo"},
        CasoRechazo{"ca_que_no_es_pem", true, false, "bien", "» no es un certificado PEM", "127.0.0.1",
                    "esto no es un certificado\n"},
        CasoRechazo{"nombre_que_no_es_el_del_certificado", true, true, "bien",
                    "el certificado del servidor no es para «localhost»", "localhost"},
        CasoRechazo{"tls_y_clave_correctas", true, true, "bien", nullptr}),
    [](const auto& info) { return std::string(info.param.nombre); });

// Each call returns the current pause and prepares the next. After 16 the double would be 32,
// which the limit cuts to 30, and reiniciar goes back to 0.5.
TEST(EsperaReconexion, DoublesFromHalfASecondUpToThirtyAndStartsAgain) {
  EsperaReconexion espera;
  std::vector<double> pausas;
  pausas.reserve(9);
  for (int i = 0; i < 9; ++i) {
    pausas.push_back(espera.siguiente());
  }
  EXPECT_EQ(pausas, (std::vector<double>{0.5, 1, 2, 4, 8, 16, 30, 30, 30}));
  espera.reiniciar();
  EXPECT_EQ(espera.siguiente(), 0.5);
}

}  // namespace
}  // namespace tarnel

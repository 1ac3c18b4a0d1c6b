// Check-ins while another logger holds the sync session: their readings are
// taken, shown and checked for alarms at once, and their downloads wait in the
// order they checked in, each served as soon as the session is free.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LoggerNetwork.h"
#include "MotorEnMemoria.h"
#include "SimulatedReceiver.h"
#include "SistemaPty.h"
#include "foundations/constants.h"
#include "foundations/readings.h"
#include "sync/ColaEspera.h"
#include "sync/comandos_registrador.h"

namespace tarnel::test {
namespace {

using ::testing::ElementsAre;

const Mac MAC_C = Mac::from_decimal_string("250317000003");

class Espera : public testing::Test {
 protected:
  void SetUp() override {
    m.conectar();
    m.avisos.anadir_canal({"prueba", [](const Aviso&) { return std::vector<std::string>{"todos"}; },
                           [this](const std::string&, const Aviso& aviso, const CanalAvisos::Cancelado&) {
                             avisos.push_back(aviso.texto);
                             return Entrega::entregado;
                           }});
    for (const Mac& mac : {MAC_A, MAC_B, MAC_C}) {
      m.registrar(mac, 20);
    }
  }
  Configuracion configuracion(const Mac& mac) {
    const auto lock = m.store->bloquear();
    return m.store->obtener(mac)->configuracion;
  }
  void check_in(const Mac& mac, std::int64_t temperatura = 2816) {
    m.recibir(paquete_configuracion_de(ENVIAR_CONFIG, configuracion(mac), temperatura));
  }
  std::string en_espera(const Mac& mac, const Mac& activa, int puesto) const {
    return "CONTENCION | Configuracion de " + mac.to_string() + " en espera: sesion reservada para " +
           activa.to_string() + " | puesto=" + std::to_string(puesto) + " | se descargara en cuanto termine";
  }
  // The whole download of a logger that holds the session: its ACK and one page.
  void descargar(const Mac& mac) {
    m.recibir(paquete_registrador(CMD_ACK, mac));
    ASSERT_EQ(m.enviados(), std::vector<Bytes>{paquete_solicitud_datos(mac, 0)});
    m.recibir(paquete_registrador(ENVIAR_DATOS, mac, registros_temperatura(0, 20)));
  }

  MotorEnMemoria m;
  std::vector<std::string> avisos;
};

TEST_F(Espera, ACheckInDuringAnotherSessionIsTakenAndItsDownloadWaitsItsTurn) {
  check_in(MAC_A);
  m.recibir(paquete_registrador(CMD_ACK, MAC_A));
  ASSERT_EQ(m.enviados().size(), 2U) << "A's time set and first request";

  // B beyond its high threshold (30.0 °C): read, alarmed, waiting; C waits behind it.
  check_in(MAC_B, 4000);
  check_in(MAC_C);
  check_in(MAC_B, 4000);  // again: it keeps its place
  {
    const auto lock = m.store->bloquear();
    EXPECT_EQ(m.store->obtener(MAC_B)->ultima_temp, temperature_to_string(4000));
  }
  EXPECT_EQ(m.recargar_store()->obtener(MAC_B)->ultima_temp, temperature_to_string(4000)) << "stored too";
  m.entregar();
  ASSERT_FALSE(avisos.empty());
  EXPECT_EQ(avisos.front(), "Alarma Temperatura en Dispositivo Sala: " + temperature_to_string(4000));
  EXPECT_TRUE(m.logs.has(en_espera(MAC_B, MAC_A, 1)));
  EXPECT_TRUE(m.logs.has(en_espera(MAC_C, MAC_A, 2)));
  EXPECT_EQ(m.logs.count(en_espera(MAC_B, MAC_A, 1)), 2);
  EXPECT_TRUE(m.enviados().empty()) << "nothing is sent to a waiting logger";
  EXPECT_EQ(m.manager->sesion().mac_sincronizando, MAC_A);

  // A's download ends: B's turn at once, then C's, in the order they checked in.
  m.recibir(paquete_registrador(ENVIAR_DATOS, MAC_A, registros_temperatura(0, 20)));
  EXPECT_EQ(m.enviados(), std::vector<Bytes>{paquete_timestamp(MAC_B, m.reloj->wall_seconds())});
  EXPECT_EQ(m.manager->sesion().mac_sincronizando, MAC_B);
  EXPECT_TRUE(m.logs.has("Turno de " + MAC_B.to_string() + ": esperaba desde su configuracion | quedan=1"));
  descargar(MAC_B);
  EXPECT_EQ(m.enviados(), std::vector<Bytes>{paquete_timestamp(MAC_C, m.reloj->wall_seconds())});
  descargar(MAC_C);
  EXPECT_TRUE(m.enviados().empty());
  EXPECT_FALSE(m.manager->b_sincronizando());
  EXPECT_EQ(m.logs.count("FIN"), 3);
  const auto guardado = m.recargar_store();
  for (const Mac& mac : {MAC_A, MAC_B, MAC_C}) {
    EXPECT_EQ(guardado->obtener(mac)->datos_tree.size(), 20U) << mac.to_string();
  }
}

TEST_F(Espera, AWaitingLoggerThatDoesNotAnswerItsTurnGivesWayAfterTheWaitForItsAck) {
  check_in(MAC_A);
  check_in(MAC_B);
  check_in(MAC_C);
  m.enviados();
  // A never answers: its reservation is freed by the watchdog, and B is served.
  m.reloj->advance(TIMEOUT_RESPUESTA_DATOS + 0.001);
  m.manager->_vigilar_sincronizacion();
  EXPECT_EQ(m.enviados(), std::vector<Bytes>{paquete_timestamp(MAC_B, m.reloj->wall_seconds())});
  // B is no longer stored when its silence ends: C's turn.
  m.store->remove(MAC_B);
  m.reloj->advance(TIMEOUT_RESPUESTA_DATOS + 0.001);
  m.manager->_vigilar_sincronizacion();
  EXPECT_EQ(m.enviados(), std::vector<Bytes>{paquete_timestamp(MAC_C, m.reloj->wall_seconds())});
  EXPECT_EQ(m.manager->sesion().mac_sincronizando, MAC_C);
}

TEST(ColaEspera, KeepsTheOrderOfCheckInsAndDropsPlacesOfAnotherConnection) {
  RecordingOwner owner;
  const auto una = SerialConnection::create(owner, "una");
  const auto otra = SerialConnection::create(owner, "otra");
  ColaEspera cola;
  EXPECT_EQ(cola.anadir(MAC_A, una), 1U);
  EXPECT_EQ(cola.anadir(MAC_B, una), 2U);
  EXPECT_EQ(cola.anadir(MAC_A, una), 1U);
  EXPECT_EQ(cola.anadir(MAC_C, otra), 3U);
  EXPECT_EQ(cola.siguiente(otra)->mac, MAC_C) << "the places taken on another connection go";
  EXPECT_EQ(cola.size(), 0U);
  cola.anadir(MAC_A, una);
  cola.anadir(MAC_B, una, true);
  cola.anadir(MAC_B, una);
  cola.quitar(MAC_A);
  const auto b = cola.siguiente(una);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->mac, MAC_B);
  EXPECT_TRUE(b->vinculacion) << "a press of its button is not forgotten by a later check-in";
  EXPECT_FALSE(cola.siguiente(una));
}

// A hundred loggers behind one receiver press their buttons at once. With no
// watchdog step and no second check-in, each is paired and downloaded in
// turn: the whole takes the sum of their own downloads, nothing more.
TEST(EsperaCien, AHundredLoggersCheckingInAtOnceAreAllDownloadedInTurn) {
  SistemaPty s;
  sim::SimulatedReceiver receptor;
  sim::LoggerNetwork red(receptor);
  std::vector<std::shared_ptr<sim::SimulatedLogger>> loggers;
  for (int i = 1; i <= 100; ++i) {
    sim::LoggerOptions o;
    o.mac = Mac({25, 3, 17, 0, static_cast<std::uint8_t>(i / 100), static_cast<std::uint8_t>(i % 100)});
    o.registros = 40;
    loggers.push_back(red.add(o));
  }
  s.conectar(receptor.port_path());
  const double antes = s.reloj->monotonic();
  red.pulsar_todos();
  ASSERT_TRUE(eventually([&] { return s.logs.count("FIN") == 100; }, std::chrono::seconds(120)))
      << s.logs.count("FIN") << " of 100 downloaded";
  EXPECT_LT(s.reloj->monotonic() - antes, TIMEOUT_RESPUESTA_DATOS) << "no wait ran out on the engine's clock";
  for (const auto& logger : loggers) {
    const auto comandos = logger->comandos_recibidos();
    EXPECT_EQ(std::count(comandos.begin(), comandos.end(), RECIBIR_TIMESTAMP), 1) << logger->mac().to_string();
    const auto d = s.dispositivo(logger->mac());
    ASSERT_NE(d, nullptr) << logger->mac().to_string();
    const auto lock = s.store->bloquear();
    EXPECT_EQ(d->datos_tree.size(), 40U) << logger->mac().to_string();
  }
  EXPECT_EQ(s.logs.count_prefix("Turno de "), 99);
}

}  // namespace
}  // namespace tarnel::test

// The sync watchdog on the engine over a receiver in memory, with the manual
// clock: the reservation released, the single repetition, the fall-back from
// fast batches to pages, and the restart of the connection.

#include <gtest/gtest.h>

#include <optional>

#include "MotorEnMemoria.h"
#include "foundations/constants.h"
#include "sync/comandos_registrador.h"

namespace tarnel::test {
namespace {

const std::string LOG_A = "19 03 11 00 00 01";

class Vigilante : public testing::Test {
 protected:
  void SetUp() override { m.conectar(); }
  // Lets `segundos` pass and runs one watchdog step, as the scan thread would.
  void esperar(double segundos) {
    // The clock moves first because the step judges the time already elapsed.
    m.reloj->advance(segundos);
    m.manager->_vigilar_sincronizacion();
  }
  MotorEnMemoria m;
};

TEST_F(Vigilante, MissingAckReleasesTheReservationAndKeepsTheReceiver) {
  const auto a = m.registrar(MAC_A, 10);
  const auto b = m.registrar(MAC_B, 10);
  // The configuration reserves the session for A and starts the wait for its ACK. The limit is
  // inclusive: the reservation is still held at 9.9 s and is released at 10.
  m.recibir(paquete_configuracion_de(ENVIAR_CONFIG, a->configuracion));
  esperar(9.9);
  EXPECT_TRUE(m.manager->b_sincronizando());
  esperar(0.1);
  EXPECT_TRUE(
      m.logs.has("CONTENCION | Timeout esperando ACK de " + LOG_A + "; se libera la reserva sin cerrar el receptor"));
  EXPECT_FALSE(m.manager->b_sincronizando());
  EXPECT_NE(m.manager->conn(), nullptr);
  (void)m.enviados();
  // B can reserve the session over the same connection, so A's timeout left nothing held. The sent
  // packets were taken out just before, which leaves B's timestamp as the single one to compare.
  m.recibir(paquete_configuracion_de(ENVIAR_CONFIG, b->configuracion));
  EXPECT_EQ(m.manager->sesion().mac_sincronizando, MAC_B);
  EXPECT_EQ(m.enviados(), std::vector<Bytes>{paquete_timestamp(MAC_B, m.reloj->wall_seconds())});
}

TEST_F(Vigilante, UnansweredPageRequestIsRepeatedOnceThenTheConnectionRestarts) {
  m.registrar(MAC_A, 100);
  m.iniciar_descarga(MAC_A);
  esperar(10);
  EXPECT_TRUE(m.logs.has("CONTENCION | Timeout de datos 0 tras 10 s | se realiza el unico reintento permitido"));
  EXPECT_TRUE(m.logs.has("Reintento de datos enviado | mac=" + LOG_A + " | ptr=0 | timeout=10 s"));
  EXPECT_EQ(m.enviados(), std::vector<Bytes>{paquete_solicitud_datos(MAC_A, 0)});
  EXPECT_EQ(m.manager->sesion().reintentos_solicitud_datos, 1);
  // The repetition starts a new wait of 10 s: requested at 0, repeated at 10, still connected at
  // 19, dropped at 20.
  esperar(9);
  EXPECT_NE(m.manager->conn(), nullptr);
  esperar(1);
  EXPECT_TRUE(
      m.logs.has("CONTENCION | Segundo timeout de datos 0 tras otros 10 s | sin datos nuevos; se abandona "
                 "esta sincronizacion. Se reiniciara la conexion."));
  EXPECT_EQ(m.manager->conn(), nullptr);
  EXPECT_FALSE(m.manager->b_sincronizando());
  // The download is paused, not completed.
  EXPECT_TRUE(m.manager->sync_sesion_activa());
}

// The batch requested at 0 s is repeated at 10 and given up at 20 for a page request, which is
// repeated at 30; the connection is dropped at 40.
TEST_F(Vigilante, LoggerThatNeverAnswersFastRequestsFallsBackToPagesForTheRestOfTheRun) {
  const auto d = m.registrar(MAC_A, 1000);
  m.iniciar_descarga(MAC_A);
  esperar(10);
  EXPECT_TRUE(m.logs.has("CONTENCION | Timeout de datos 0 tras 10 s | se repite lote completo"));
  EXPECT_EQ(m.enviados(), std::vector<Bytes>{paquete_solicitud_lote_rapido(MAC_A, 0, 1000, 2, 6)});
  esperar(10);
  EXPECT_TRUE(m.logs.has("Modo rapido sin respuesta; se continua con el protocolo compatible desde la muestra 0"));
  EXPECT_TRUE(m.logs.has("Solicitud de datos enviado | mac=" + LOG_A + " | ptr=0 | timeout=10 s"));
  EXPECT_EQ(m.enviados(), std::vector<Bytes>{paquete_solicitud_datos(MAC_A, 0)});
  EXPECT_TRUE(m.manager->rapido_no_disponible(MAC_A));
  EXPECT_FALSE(m.manager->modo_solicitud_rapida());
  const auto s = m.manager->sesion();
  // The count returns to 0 with the change of protocol, so the page request gets a repetition of
  // its own before the connection is dropped.
  EXPECT_EQ(s.reintentos_solicitud_datos, 0);
  EXPECT_EQ(s.identificador_lote_actual, 0);
  esperar(10);
  EXPECT_EQ(m.enviados(), std::vector<Bytes>{paquete_solicitud_datos(MAC_A, 0)});  // the page request repeated
  esperar(10);
  EXPECT_EQ(m.manager->conn(), nullptr);

  // The next download of the same logger asks for pages at once.
  m.conectar();
  (void)m.enviados();
  // The mark that fast mode is unavailable outlives the reconnection; without it, these 1000
  // records would be requested as a fast batch again.
  EXPECT_EQ(m.iniciar_descarga(MAC_A), paquete_solicitud_datos(MAC_A, 0));
  EXPECT_TRUE(d->datos_tree.empty());
}

// A logger without fast batches that checks in every 10 s: its next check-in
// restarts the session before, or just after, each wait for its fast request
// runs out. What the sessions learnt adds up: it is downloaded in pages by its
// third check-in, and later downloads of the run ask for pages at once.
class CheckInCadaDiez : public Vigilante, public testing::WithParamInterface<double> {};

TEST_P(CheckInCadaDiez, GetsPagesWithoutTwoTimeoutsInOneSession) {
  const auto d = m.registrar(MAC_A, 1000);
  std::optional<int> con_paginas;
  for (int check_in = 1; check_in <= 3 && !con_paginas; ++check_in) {
    const Bytes primera = m.iniciar_descarga(MAC_A);
    if (primera == paquete_solicitud_datos(MAC_A, 0)) {
      con_paginas = check_in;
      break;
    }
    esperar(GetParam());
    for (const Bytes& p : m.enviados()) {
      if (p == paquete_solicitud_datos(MAC_A, 0)) {
        con_paginas = check_in;
      }
    }
  }
  ASSERT_TRUE(con_paginas) << "still asked for fast batches after three check-ins";
  EXPECT_LE(*con_paginas, 3);
  EXPECT_TRUE(m.manager->rapido_no_disponible(MAC_A));
  m.recibir(paquete_registrador(ENVIAR_DATOS, MAC_A, registros_temperatura(0, 16)));
  EXPECT_EQ(d->datos_tree.size(), 16U);

  // The next check-in of the run: pages from the first request.
  (void)m.enviados();
  EXPECT_EQ(m.iniciar_descarga(MAC_A), paquete_solicitud_datos(MAC_A, 16));
}

// Just before each wait runs out, and just after it (the one repetition spent).
INSTANTIATE_TEST_SUITE_P(Cadencias, CheckInCadaDiez, testing::Values(9.9, 10.001),
                         [](const testing::TestParamInfo<double>& info) {
                           return info.param < TIMEOUT_RESPUESTA_DATOS ? std::string("antes_del_timeout")
                                                                       : std::string("tras_el_timeout");
                         });

TEST_F(Vigilante, LoggerThatSentAValidFragmentIsNeverMovedToPages) {
  m.registrar(MAC_A, 1000);
  m.iniciar_descarga(MAC_A);
  Bytes fragmento = {1, 0, 39};
  const Bytes registros = registros_temperatura(0, 39);
  fragmento.insert(fragmento.end(), registros.begin(), registros.end());
  // The clock is moved directly, not through esperar, so the fragment arrives before any watchdog
  // step has run.
  m.reloj->advance(9);
  m.recibir(paquete_registrador(ENVIAR_DATOS_RAPIDO, MAC_A, fragmento));
  EXPECT_TRUE(m.manager->rapido_confirmado(MAC_A));
  esperar(6);  // 15 s after the request, 6 s after the fragment: nothing yet
  EXPECT_FALSE(m.logs.has_prefix("CONTENCION | Timeout de datos"));
  // The fragment at 9 s restarted the wait, so it runs out at 19. The whole batch is requested
  // again from 0, although a fragment of it had arrived.
  esperar(4);
  EXPECT_TRUE(m.logs.has("CONTENCION | Timeout de datos 0 tras 10 s | se repite lote completo"));
  // At 29 s a logger that had stayed silent would be moved to pages; this one, already confirmed
  // as fast, has its connection dropped instead.
  esperar(10);
  EXPECT_FALSE(m.logs.has_prefix("Modo rapido sin respuesta"));
  EXPECT_FALSE(m.manager->rapido_no_disponible(MAC_A));
  EXPECT_EQ(m.manager->conn(), nullptr);
}

TEST_F(Vigilante, StepWithoutASessionOrWaitDoesNothing) {
  m.registrar(MAC_A, 100);
  m.logs.clear();
  // 1000 s is far beyond the 10 s limit, but without a reserved session there is no wait to run
  // out.
  esperar(1000);
  EXPECT_TRUE(m.logs.all().empty());
  EXPECT_NE(m.manager->conn(), nullptr);
}

TEST_F(Vigilante, StepWithoutAConnectionDoesNothing) {
  const auto a = m.registrar(MAC_A, 10);
  m.recibir(paquete_configuracion_de(ENVIAR_CONFIG, a->configuracion));
  m.receptor.unplug();
  m.manager->receptor().mark_connection_dead("Prueba", nullptr);
  ASSERT_FALSE(m.manager->b_sincronizando());
  // Losing the connection freed the reservation, so it is taken again by hand to get a session
  // with no connection. After 20 s, twice the limit, it must still be held.
  ASSERT_TRUE(m.manager->_reservar_sesion(MAC_A));  // held, but nothing to watch through
  m.logs.clear();
  esperar(20);
  EXPECT_TRUE(m.logs.all().empty());
  EXPECT_TRUE(m.manager->b_sincronizando());
}

}  // namespace
}  // namespace tarnel::test

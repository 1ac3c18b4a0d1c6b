// End to end: a real SerialConnection on a pseudo-terminal, the simulated
// receiver with simulated loggers behind it, a store on a SQLite file. Time-outs
// are driven through the injected clock: a test lets 10 s pass and runs one
// watchdog step instead of waiting.

#include <gtest/gtest.h>

#include <algorithm>

#include "LoggerNetwork.h"
#include "SimulatedReceiver.h"
#include "SistemaPty.h"
#include "audit/VerificacionRegistro.h"
#include "foundations/constants.h"

namespace tarnel::test {
namespace {

// The log prints a MAC byte by byte in hexadecimal, while the decimal string holds two digits per
// byte: 25 03 17 00 00 01 becomes 19 03 11 00 00 01. LOG_T and LOG_H must therefore change
// together with MAC_T and MAC_H, or the expected log lines stop matching.
const Mac MAC_T = Mac::from_decimal_string("250317000001");
const Mac MAC_H = Mac::from_decimal_string("250317000002");
const std::string LOG_T = "19 03 11 00 00 01";
const std::string LOG_H = "19 03 11 00 00 02";

// Base options for the tests: the first MAC and a chosen number of records. The fast mode stays
// unset here, so a test that wants batches answered must set rapido itself.
sim::LoggerOptions temperatura(std::int64_t registros) {
  sim::LoggerOptions o;
  o.mac = MAC_T;
  o.registros = registros;
  return o;
}

// ---- a whole flash into the database ----

struct CasoDescarga {
  // Becomes the suffix of the generated test's name, so it must be unique in the suite and hold
  // only letters, digits and underscores.
  const char* nombre;
  sim::LoggerOptions opciones;
  std::vector<std::string> lineas;  // prefixes that the download logs on its way
};

// Works on its own copy of the options and returns it, so a case can adjust a few fields inside
// the single expression that testing::Values needs.
sim::LoggerOptions con(sim::LoggerOptions o, const std::function<void(sim::LoggerOptions&)>& cambio) {
  cambio(o);
  return o;
}

class Descarga : public testing::TestWithParam<CasoDescarga> {};

// Runs the same checks for each case, so a case with injected faults must still end with one FIN
// and the full number of records. The prefixes in lineas prove that the intended path was taken,
// since a download could also finish by another one.
TEST_P(Descarga, NewLoggerIsPairedAsTarnel1AndItsWholeFlashEndsUpInTheDatabase) {
  SistemaPty s;
  sim::SimulatedReceiver receptor;
  // The network is built on the receiver, so it is declared after it and destroyed before it.
  sim::LoggerNetwork red(receptor);
  const auto logger = red.add(GetParam().opciones);
  s.conectar(receptor.port_path());
  ASSERT_TRUE(red.pulsar_boton(logger->mac()));
  ASSERT_TRUE(s.llega("FIN"));
  EXPECT_EQ(s.logs.count("FIN"), 1);
  EXPECT_TRUE(s.logs.has_prefix("Hay un dispositivo nuevo: " + logger->mac().to_string() + " | "));
  for (const std::string& prefijo : GetParam().lineas) {
    EXPECT_TRUE(s.logs.has_prefix(prefijo)) << prefijo;
  }
  // The clock set has to be the first command the logger sees, ahead of any request for data. If
  // no command arrived, at(0) throws instead of reading past the end.
  EXPECT_EQ(logger->comandos_recibidos().at(0), RECIBIR_TIMESTAMP);
  EXPECT_EQ(logger->ultimo_timestamp(), s.reloj->wall_seconds());
  EXPECT_FALSE(s.manager->b_sincronizando());
  const auto resumen = s.manager->obtener_resumen_sincronizacion();
  ASSERT_TRUE(resumen);
  EXPECT_EQ(resumen->muestras, logger->registros());
  s.comprobar_base_de_datos(*logger, "Tarnel 1");
}

// The record counts pick the protocol. A temperature batch is 6 packets of 39 records, 234 in all:
// 200 records never fill one and come by pages, while 1000 give four batches (0-935) and leave 64
// records for pages from 936. With 16 records a page, the last page of 200 starts at 192.
INSTANTIATE_TEST_SUITE_P(
    Protocolos, Descarga,
    testing::Values(
        CasoDescarga{"paginas_v1", temperatura(200), {"Solicitud de datos enviado | mac=" + LOG_T + " | ptr=0 |"}},
        CasoDescarga{"paginas_v2",
                     con(temperatura(200), [](auto& o) { o.reservado = VERSION_PROTOCOLO_V2; }),
                     {"Pagina aceptada y guardada 192-199"}},
        CasoDescarga{"feasycom_con_marcas",
                     con(temperatura(200),
                         [](auto& o) {
                           o.reservado = MARCA_CONFIG_FEASYCOM;
                           o.marcas_periodo = {50, 120};
                           // With 39 records a page, five full pages cover 0-194 and the last one
                           // carries only 195-199, which is the line expected below.
                           o.registros_por_pagina = 39;
                         }),
                     {"Pagina aceptada y guardada 195-199"}},
        CasoDescarga{"lotes_rapidos_y_paginas_al_final",
                     con(temperatura(1000), [](auto& o) { o.rapido = true; }),
                     {"Lote rapido validado y guardado 702-935 | paquetes=6 | CRC32=0x",
                      "Solicitud de datos enviado | mac=" + LOG_T + " | ptr=936 |"}},
        CasoDescarga{"temp_hum_lotes_rapidos",
                     con(temperatura(500),
                         [](auto& o) {
                           o.mac = MAC_H;
                           // Temp-Hum batches are smaller: 6 packets of 29 records make 174, so
                           // the second batch is 174-347. The 152 records after it are too few for
                           // a third.
                           o.tipo = sim::LoggerKind::temp_hum;
                           o.rapido = true;
                         }),
                     {"Hay un dispositivo nuevo: " + LOG_H + " | Temp-Hum | 22.0ºC / HR 45.67%",
                      "Lote rapido validado y guardado 174-347 | paquetes=6"}},
        CasoDescarga{"paginas_repetidas_y_ruido",
                     con(temperatura(200),
                         [](auto& o) {
                           // Repeated pages must be dropped without being counted, or the summary
                           // would exceed the logger's 200 records.
                           o.fallos.repetir_pagina_cada = 3;
                           o.fallos.basura = true;
                         }),
                     {"CONTENCION | Pagina duplicada descartada byte a byte | mac=" + LOG_T}},
        CasoDescarga{"v2_con_otra_posicion",
                     con(temperatura(100),
                         [](auto& o) {
                           o.reservado = VERSION_PROTOCOLO_V2;
                           // The first answer carries position 16, one page beyond the requested
                           // 0. The engine has to reject it and still finish with all 100 records.
                           o.fallos.posicion_v2_erronea = 1;
                         }),
                     {"CONTENCION | Pagina V2 no corresponde a la solicitud | mac=" + LOG_T +
                      " | esperada=0 | posicion recibida=16"}},
        CasoDescarga{"lote_reiniciado_tras_una_muestra",
                     con(temperatura(600),
                         [](auto& o) {
                           o.rapido = true;
                           // The logger starts its batch over after three of the six fragments.
                           // Those three must be discarded, as mixing them with the new run would
                           // spoil the batch.
                           o.fallos.reiniciar_lote_tras = 3;
                         }),
                     {"El registrador reanuda el lote tras tomar una muestra; se descartan 3 fragmentos parciales"}},
        CasoDescarga{"crc_erroneo_una_vez",
                     con(temperatura(500),
                         [](auto& o) {
                           o.rapido = true;
                           // Only one CRC is wrong, so the repeat from 0 succeeds and the download
                           // finishes. A CRC that stays wrong is covered by
                           // SecondBadCrcRestartsTheConnection.
                           o.fallos.crc_erroneo = sim::CrcFault::una_vez;
                         }),
                     {"Lote rapido descartado; se repite completo desde 0 | CRC32 incorrecto 0x"}}),
    [](const testing::TestParamInfo<CasoDescarga>& info) { return std::string(info.param.nombre); });

// ---- faults that need the watchdog or a second session ----

TEST(ExtremoAExtremo, SecondBadCrcRestartsTheConnection) {
  SistemaPty s;
  sim::SimulatedReceiver receptor;
  sim::LoggerNetwork red(receptor);
  auto o = temperatura(500);
  o.rapido = true;
  // The repeated batch fails as well, which takes the engine past its single retry.
  o.fallos.crc_erroneo = sim::CrcFault::siempre;
  red.add(o);
  s.conectar(receptor.port_path());
  red.pulsar_boton(MAC_T);
  ASSERT_TRUE(s.llega_prefijo("Lote rapido invalido tras repetirlo desde 0 | CRC32 incorrecto 0x"));
  EXPECT_EQ(s.logs.count_prefix("Lote rapido descartado; se repite completo desde 0 | CRC32 incorrecto 0x"), 1);
  // Polled, because the connection may be dropped a little after the log line that the test has
  // just waited for.
  EXPECT_TRUE(eventually([&] { return s.manager->conn() == nullptr; }));
  EXPECT_FALSE(s.manager->b_sincronizando());
  // A batch reaches the tree only once it is validated as a whole, so two bad ones leave nothing
  // behind.
  EXPECT_TRUE(s.dispositivo(MAC_T)->datos_tree.empty());
}

TEST(ExtremoAExtremo, InterruptedDownloadResumesFromTheFirstMissingPositionAndItsProgressAddsUp) {
  SistemaPty s;
  // Created outside the block and shared, so that the logger and its flash outlive the first
  // receiver and network and can be added to the second.
  const auto logger = std::make_shared<sim::SimulatedLogger>(temperatura(200));
  std::int64_t primera_parte = 0;
  {
    sim::SimulatedReceiver receptor;
    sim::LoggerNetwork red(receptor);
    red.add(logger);
    red.desenchufar_tras(8);  // the ACK and seven pages
    s.conectar(receptor.port_path());
    red.pulsar_boton(MAC_T);
    // The lambda joins the whole log into the failure message. GoogleTest evaluates what is
    // streamed only when the assertion fails, so it costs nothing otherwise.
    ASSERT_TRUE(eventually([&] { return s.manager->conn() == nullptr; })) << [&] {
      std::string t;
      for (const auto& l : s.logs.all()) t += l + "\n";
      return t;
    }();
    // The reader or the next write finds the port gone, whichever comes first.
    const auto lineas = s.logs.all();
    EXPECT_TRUE(std::any_of(lineas.begin(), lineas.end(), [&](const std::string& l) {
      return l.find(receptor.port_path()) != std::string::npos && l.ends_with(". Se reiniciara la conexion.");
    }));
    primera_parte = static_cast<std::int64_t>(s.dispositivo(MAC_T)->datos_tree.size());
    // Seven pages of 16 records give 112 samples, and this is also the position where the second
    // session must resume.
    EXPECT_EQ(primera_parte, 7 * 16);
    EXPECT_FALSE(s.logs.has("FIN"));
    EXPECT_TRUE(s.manager->sync_sesion_activa());  // paused
  }
  // The same logger behind a receiver plugged in again.
  sim::SimulatedReceiver receptor;
  sim::LoggerNetwork red(receptor);
  red.add(logger);
  s.conectar(receptor.port_path());
  // A plain announcement is enough here: the device is already in the store, so no button press is
  // needed to pair it.
  red.anunciar(MAC_T);
  ASSERT_TRUE(s.llega("FIN"));
  const std::string desde = std::to_string(primera_parte);
  EXPECT_TRUE(s.logs.has("Inicio sincro " + LOG_T + " | ptrFlash=200 | datosTree=" + desde + " | siguiente=" + desde));
  EXPECT_TRUE(s.logs.has("Solicitud de datos enviado | mac=" + LOG_T + " | ptr=" + desde + " | timeout=10 s"));
  // The summary counts both sessions, 112 + 88 = 200, and not just the part downloaded after the
  // reconnection.
  EXPECT_EQ(s.manager->obtener_resumen_sincronizacion()->muestras, 200);
  s.comprobar_base_de_datos(*logger, "Tarnel 1");
}

TEST(ExtremoAExtremo, LoggerWithoutFastSupportFallsBackToPagesAfterTwoTimeouts) {
  SistemaPty s;
  sim::SimulatedReceiver receptor;
  sim::LoggerNetwork red(receptor);
  // 500 records are enough for a batch, so the engine asks for one, but rapido is unset and the
  // logger leaves the request unanswered.
  const auto logger = red.add(temperatura(500));
  s.conectar(receptor.port_path());
  red.pulsar_boton(MAC_T);
  // The request must be out before the clock moves, since the time-out is counted from it. The
  // same holds for the retry below, which goes out under a new id.
  ASSERT_TRUE(s.llega("Solicitud de lote rapido | mac=" + LOG_T + " | ptr=0 | paquetes=6 | id=1 | timeout=10 s"));
  s.esperar(10);
  EXPECT_TRUE(s.logs.has("CONTENCION | Timeout de datos 0 tras 10 s | se repite lote completo"));
  ASSERT_TRUE(s.llega("Reintento de lote rapido | mac=" + LOG_T + " | ptr=0 | paquetes=6 | id=2 | timeout=10 s"));
  s.esperar(10);
  EXPECT_TRUE(s.logs.has("Modo rapido sin respuesta; se continua con el protocolo compatible desde la muestra 0"));
  ASSERT_TRUE(s.llega("FIN"));
  // The engine remembers for this MAC that fast mode got no answer.
  EXPECT_TRUE(s.manager->rapido_no_disponible(MAC_T));
  s.comprobar_base_de_datos(*logger, "Tarnel 1");
}

TEST(ExtremoAExtremo, SecondLoggerIsHeldOffUntilTheFirstSessionEnds) {
  SistemaPty s;
  sim::SimulatedReceiver receptor;
  sim::LoggerNetwork red(receptor);
  auto a = temperatura(100);
  // The 100 records need seven pages. After the loss, pages four to seven are answers six to nine,
  // so the download ends before a tenth answer could be lost too and one time-out is enough.
  a.fallos.perder_cada = 5;  // its fifth answer (the fourth page) is lost: the download waits there
  const auto primero = red.add(a);
  auto b = temperatura(40);
  b.mac = MAC_H;
  const auto segundo = red.add(b);
  s.conectar(receptor.port_path());
  red.pulsar_boton(MAC_T);
  // Three stored pages of 16 records put the next request at 48. Waiting for this line makes sure
  // the first session is still busy when the second button is pressed.
  ASSERT_TRUE(s.llega("Solicitud de datos enviado | mac=" + LOG_T + " | ptr=48 | timeout=10 s"));

  // Paired at once; only its download waits for the first one's end.
  red.pulsar_boton(MAC_H);
  ASSERT_TRUE(s.llega("CONTENCION | Configuracion de " + LOG_H + " en espera: sesion reservada para " + LOG_T +
                      " | puesto=1 | se descargara en cuanto termine"));
  EXPECT_TRUE(s.store->contiene(MAC_H));

  s.esperar(10);  // the lost page is asked for again and the first download goes on
  ASSERT_TRUE(s.llega("FIN"));
  // Its turn comes without a second press of its button.
  ASSERT_TRUE(eventually([&] { return s.logs.count("FIN") == 2; }));
  EXPECT_TRUE(s.logs.has_prefix("Hay un dispositivo nuevo: " + LOG_H));
  // The names follow the order of pairing, not the order in which the downloads end.
  s.comprobar_base_de_datos(*primero, "Tarnel 1");
  s.comprobar_base_de_datos(*segundo, "Tarnel 2");
}

TEST(ExtremoAExtremo, ChangedThresholdIsSentAtTheAckBeforeTheDownload) {
  SistemaPty s;
  sim::SimulatedReceiver receptor;
  sim::LoggerNetwork red(receptor);
  const auto logger = red.add(temperatura(100));
  // The device is stored before its logger is first heard, so the announcement meets a known MAC
  // whose thresholds differ from those the logger holds.
  auto d = std::make_shared<Dispositivo>();
  d->configuracion.mac = MAC_T;
  d->configuracion.set_nombre("Camara");
  // Thresholds are in steps of 1/128 °C: 25.0 × 128 = 3200, and the low one of -640 is -5.0 °C.
  d->configuracion.umbral_alarma_temp_alta = 3200;  // 25.0 °C, as the alarm dialog writes it
  d->configuracion.umbral_alarma_temp_baja = -640;
  s.store->put(MAC_T, d);
  s.conectar(receptor.port_path());
  red.anunciar(MAC_T);
  ASSERT_TRUE(s.llega("FIN"));
  const auto comandos = logger->comandos_recibidos();
  ASSERT_GE(comandos.size(), 3U);
  EXPECT_EQ(comandos[0], RECIBIR_TIMESTAMP);
  EXPECT_EQ(comandos[1], RECIBIR_CONFIG_ACTUALIZAR);
  EXPECT_EQ(comandos[2], RECIBIR_DAME_DATOS);
  EXPECT_EQ(logger->umbral_alarma_temp_alta(), 3200);
  EXPECT_EQ(logger->umbral_alarma_temp_baja(), -640);
  const auto lineas = s.logs.all();
  // Both searches run over one copy of the log, so their iterators can be compared. A missing
  // configuration line yields end(), which is not before inicio, and the check fails.
  const auto cambio =
      std::find(lineas.begin(), lineas.end(), "Hay cambios en la configuracion. Se ha enviado una nueva estructura.");
  const auto inicio =
      std::find_if(lineas.begin(), lineas.end(), [](const std::string& l) { return l.starts_with("Inicio sincro "); });
  EXPECT_LT(cambio, inicio);
  // The thresholds reported by the logger must not overwrite the stored ones that were waiting to
  // be sent.
  EXPECT_EQ(s.dispositivo(MAC_T)->configuracion.umbral_alarma_temp_alta, 3200);
  // The logger now reports the stored thresholds: nothing more to send.
  red.anunciar(MAC_T);
  ASSERT_TRUE(eventually([&] { return s.logs.count("FIN") == 2; }));
  // Read again because the earlier list is a copy taken before the second announcement.
  const auto todos = logger->comandos_recibidos();
  EXPECT_EQ(std::count(todos.begin(), todos.end(), RECIBIR_CONFIG_ACTUALIZAR), 1);
  s.comprobar_base_de_datos(*logger, "Camara");
}

TEST(ExtremoAExtremo, EraseMarkIsCarriedOutAtTheNextPairingPacketAndRemovesTheDevice) {
  SistemaPty s;
  sim::SimulatedReceiver receptor;
  sim::LoggerNetwork red(receptor);
  const auto logger = red.add(temperatura(50));
  s.conectar(receptor.port_path());
  red.pulsar_boton(MAC_T);
  ASSERT_TRUE(s.llega("FIN"));
  {
    // The engine's threads share this store, so the mark is set under its lock. The block releases
    // the lock before the button is pressed, as handling that packet needs the store.
    const auto lock = s.store->bloquear();
    const auto d = s.store->obtener(MAC_T);
    d->hay_que_borrar_flash = true;
    s.store->guardar_dispositivo(*d);
  }
  red.pulsar_boton(MAC_T);
  ASSERT_TRUE(s.llega("Enviando comando para borrar la flash"));
  ASSERT_TRUE(eventually([&] { return logger->borrados() == 1; }));
  EXPECT_EQ(logger->registros(), 0);
  EXPECT_FALSE(s.store->contiene(MAC_T));
  {
    // A second store loaded from the same file shows that the deletion reached the database and
    // not only the memory of the running one.
    MapaStore otro(s.dir / "tarnel.db");
    otro.cargar();
    EXPECT_FALSE(otro.contiene(MAC_T));
  }
  // Pressed again, it is a new logger with an empty flash.
  red.pulsar_boton(MAC_T);
  ASSERT_TRUE(eventually([&] { return s.logs.count("FIN") == 2; }));
  // The number of the erased device is not given out again, although the store was empty when the
  // logger came back.
  EXPECT_EQ(s.dispositivo(MAC_T)->configuracion.get_nombre(), "Tarnel 2");
  EXPECT_TRUE(s.dispositivo(MAC_T)->datos_tree.empty());

  // The record: each pairing and its clock set, and the erase with what it took.
  std::vector<std::string> acciones;
  for (const auto& e : s.registro->leer()) {
    // The clock set's time is the engine's clock at that moment, which runs by the scan's sleeps.
    const bool hora = e.accion == "reloj" && e.detalle.starts_with(R"({"despues":17)");
    // Only a clock entry of the expected form is replaced by {hora}. Any other detail stays as it
    // is and makes the comparison below fail.
    acciones.push_back(e.accion + " " + e.dispositivo.value_or("-") + " " + (hora ? "{hora}" : e.detalle));
  }
  const std::string m = MAC_T.to_decimal_string();
  const std::string reloj = "{hora}";
  // The comparison is exact, so it also proves that the press which triggered the erase added
  // neither a pairing nor a clock set of its own.
  EXPECT_EQ(acciones, (std::vector<std::string>{
                          "vinculacion " + m + R"( {"nombre":"Tarnel 1","tipo":"Temperatura"})", "reloj " + m + " " + reloj,
                          "memoria_borrada " + m + R"( {"nombre":"Tarnel 1","muestras":50})",
                          "vinculacion " + m + R"( {"nombre":"Tarnel 2","tipo":"Temperatura"})", "reloj " + m + " " + reloj}));
  const auto verificacion = verificar_registro(s.dir / "tarnel.db");
  ASSERT_TRUE(verificacion);
  // fallo is dereferenced only if the check fails, because GoogleTest skips the streamed message
  // on success.
  EXPECT_TRUE(verificacion->integro()) << *verificacion->fallo;
}

}  // namespace
}  // namespace tarnel::test

// The page protocol on the engine over a receiver in memory: V1 and V2 pages,
// recent-page recognition, the end of a download and every way a page is dropped.

#include <gtest/gtest.h>

#include "MotorEnMemoria.h"
#include "foundations/constants.h"
#include "sync/comandos_registrador.h"

namespace tarnel::test {
namespace {

// The identifier as the engine prints it, in two-digit hexadecimal. The tests compare whole log
// lines, so this text has to match that format exactly.
const std::string LOG_A = "19 03 11 00 00 01";

// A V2 page carries its own position in four bytes ahead of the records. With no records only the
// prefix is left, and that is how an empty V2 page looks.
Bytes v2(std::int64_t posicion, const Bytes& registros) {
  Bytes datos;
  append_dword(datos, posicion);
  datos.insert(datos.end(), registros.begin(), registros.end());
  return datos;
}

// Each test gets a new engine, already connected, and plays the logger by hand: a configuration
// packet reserves the session, an ACK starts the download and each page is then fed in as a
// packet. The clock is moved only by the test, so waits can be compared exactly.
class Paginas : public testing::Test {
 protected:
  void SetUp() override { m.conectar(); }

  // A stored logger with `puntero` records and the first `tenidas` of them held already.
  std::shared_ptr<Dispositivo> logger(std::int64_t puntero, std::int64_t tenidas = 0, bool temp_hum = false,
                                      std::int64_t reservado = 0) {
    auto d = m.registrar(MAC_A, puntero, temp_hum, reservado);
    const auto lock = m.store->bloquear();
    // These samples go into the tree in memory and are not saved, so a store reloaded later holds
    // just what the engine wrote itself.
    for (std::int64_t p = 0; p < tenidas; ++p) {
      d->datos_tree.agregar_dato(DatoT::from_bytes(registros_temperatura(p, 1)), p);
    }
    return d;
  }
  void pagina(const Bytes& datos) { m.recibir(paquete_registrador(ENVIAR_DATOS, MAC_A, datos)); }
  // The instant from which the pending answer is timed, 0.0 when nothing is awaited. Comparing it
  // before and after a dropped page shows whether the page prolonged the wait.
  double espera() const { return m.manager->sesion().instante_solicitud_datos; }

  MotorEnMemoria m;
};

// A V1 page says nothing about where it belongs, so the engine files it at the position it asked
// for. Positions 0 to 29 are held, so it asks for 30; 60 bytes at 6 per record are 10 samples,
// stored as 30-39, and the next request is for 40.
TEST_F(Paginas, V1PageIsStoredFromTheRequestedPositionAndTheNextOneIsAskedFor) {
  const auto d = logger(100, 30);
  EXPECT_EQ(m.iniciar_descarga(MAC_A), paquete_solicitud_datos(MAC_A, 30));
  pagina(registros_temperatura(30, 10));
  EXPECT_EQ(m.enviados(), std::vector<Bytes>{paquete_solicitud_datos(MAC_A, 40)});
  EXPECT_TRUE(m.logs.has("Pagina aceptada y guardada 30-39 | bytes=60 | datosTree=40"));
  EXPECT_EQ(d->estado, "Ultima sincronizacion\n" + d->ultima_sincro);
  const auto s = m.manager->sesion();
  EXPECT_EQ(s.ptr_dato_solicitado, 40);
  EXPECT_EQ(s.reintentos_solicitud_datos, 0);

  const auto otro = m.recargar_store();
  const auto cargado = otro->obtener(MAC_A);
  ASSERT_TRUE(cargado);
  EXPECT_EQ(cargado->datos_tree.size(), 10U);  // only the new block was written
  for (std::int64_t p = 30; p < 40; ++p) {
    const DatoT* dato = cargado->datos_tree.obtener(p);
    ASSERT_NE(dato, nullptr) << p;
    // The helper derives both values from the position, so a shifted block would show here:
    // position 30 must hold temperature 2030 and a time 1800 seconds after the base.
    EXPECT_EQ(dato->temperatura, 2000 + p);
    EXPECT_EQ(dato->timestamp, 1742216400 + p * 60);
  }
}

// The length of the page decides the record size, even against the stored type: 16 is not a
// multiple of 6 but is two records of 8 bytes.
TEST_F(Paginas, SixteenBytesForATemperatureLoggerAreReadAsTwoTemperatureAndHumiditySamples) {
  const auto d = logger(100);
  m.iniciar_descarga(MAC_A);
  pagina(registros_temp_hum(0, 2));
  ASSERT_EQ(d->datos_tree.size(), 2U);
  EXPECT_EQ(d->datos_tree.obtener(1)->humedad, 4001);
  EXPECT_TRUE(d->datos_tree.obtener(1)->tiene_humedad());
  EXPECT_TRUE(m.logs.has("Pagina aceptada y guardada 0-1 | bytes=16 | datosTree=2"));
}

TEST_F(Paginas, V1PageEqualToOneOfTheLastFourIsDroppedAndTheFifthLastIsAccepted) {
  const auto d = logger(200);
  m.iniciar_descarga(MAC_A);
  // Five pages are accepted, at 0, 10, 20, 30 and 40. Four are remembered, so the one from 0 has
  // already fallen out when the duplicates arrive.
  for (std::int64_t p = 0; p < 50; p += 10) {
    pagina(registros_temperatura(p, 10));
  }
  (void)m.enviados();
  ASSERT_EQ(m.manager->sesion().ptr_dato_solicitado, 50);
  // Without moving the clock, a wait restarted by mistake would get the same instant and the
  // comparison below would prove nothing.
  m.reloj->advance(3);
  const double antes = espera();

  pagina(registros_temperatura(10, 10));  // among the last four (10, 20, 30, 40)
  EXPECT_TRUE(m.logs.has("CONTENCION | Pagina duplicada descartada byte a byte | mac=" + LOG_A +
                         " | solicitada=50 | coincide_con=10 | bytes=60 | el timeout original sigue activo"));
  EXPECT_EQ(espera(), antes);
  // Reading the sent packets also empties the list, which was done after the five pages, so
  // anything found here would have been sent because of the duplicate.
  EXPECT_TRUE(m.enviados().empty());
  EXPECT_EQ(d->datos_tree.size(), 50U);

  pagina(registros_temperatura(0, 10));  // the fifth-last: no longer remembered
  EXPECT_TRUE(m.logs.has("Pagina aceptada y guardada 50-59 | bytes=60 | datosTree=60"));
  // The bytes of position 0 now sit at position 50, with its temperature of 2000. Only the
  // comparison with recent pages guards a V1 download against a late copy.
  EXPECT_EQ(d->datos_tree.obtener(50)->temperatura, 2000);
}

// For each request the first page equal to a recent one is discarded and a second one is accepted.
// Without that second chance, a logger whose records are all alike could never get past its second
// page.
TEST_F(Paginas, V1PageEqualToARecentOneSentAgainForTheSameRequestIsTakenAsTheAnswer) {
  const auto d = logger(100);
  m.iniciar_descarga(MAC_A);
  // A constant reading and no clock: every page of this logger is the same, byte for byte.
  Bytes constante;
  for (int i = 0; i < 10; ++i) {
    append_word(constante, 2000);
    append_dword(constante, 0);
  }
  // Nothing is remembered yet, so this first copy is stored at 0-9 and the request moves on to 10.
  pagina(constante);
  (void)m.enviados();
  const std::string descartada = "CONTENCION | Pagina duplicada descartada byte a byte | mac=" + LOG_A +
                                 " | solicitada=10 | coincide_con=0 | bytes=60 | el timeout original sigue activo";

  pagina(constante);
  EXPECT_TRUE(m.logs.has(descartada));
  EXPECT_EQ(d->datos_tree.size(), 10U);
  // The clock reaches the timeout and one pass of the watcher is run by hand. The discarded copy
  // did not move the wait, so the request for 10 is due for repetition.
  m.reloj->advance(TIMEOUT_RESPUESTA_DATOS);
  m.manager->_vigilar_sincronizacion();
  EXPECT_EQ(m.enviados(), std::vector<Bytes>{paquete_solicitud_datos(MAC_A, 10)});

  pagina(constante);  // the logger's answer to the repetition
  // The count stays at one because the second copy was accepted rather than discarded again.
  EXPECT_EQ(m.logs.count(descartada), 1);
  EXPECT_TRUE(m.logs.has("Pagina igual a una reciente recibida otra vez; se acepta como respuesta | mac=" + LOG_A +
                         " | solicitada=10 | coincide_con=0 | bytes=60"));
  EXPECT_TRUE(m.logs.has("Pagina aceptada y guardada 10-19 | bytes=60 | datosTree=20"));
  EXPECT_EQ(m.enviados(), std::vector<Bytes>{paquete_solicitud_datos(MAC_A, 20)});

  // The next request starts afresh: its first copy is discarded again.
  pagina(constante);
  EXPECT_EQ(d->datos_tree.size(), 20U);
}

// The same bytes that would be discarded as a duplicate are stored at 10-19 at the first attempt,
// because the memory of recent pages was emptied in between.
TEST_F(Paginas, ForgottenRecentPagesNoLongerMatch) {
  logger(200);
  m.iniciar_descarga(MAC_A);
  pagina(registros_temperatura(0, 10));
  m.manager->olvidar_paginas_recientes(MAC_A);
  pagina(registros_temperatura(0, 10));
  EXPECT_TRUE(m.logs.has("Pagina aceptada y guardada 10-19 | bytes=60 | datosTree=20"));
}

// The value in `reservado` marks the logger as V2, whose pages name their position. The first page
// that names another one triggers a single new request and restarts the wait; a further one is
// dropped and leaves both as they are, so a stream of wrong pages cannot keep the session alive.
TEST_F(Paginas, V2PageForAnotherPositionIsAskedForOnceThenDroppedWithoutExtendingTheWait) {
  const auto d = logger(300, 100, false, VERSION_PROTOCOLO_V2);
  EXPECT_EQ(m.iniciar_descarga(MAC_A), paquete_solicitud_datos(MAC_A, 100));
  m.reloj->advance(2);
  pagina(v2(120, registros_temperatura(120, 10)));
  EXPECT_TRUE(m.logs.has("CONTENCION | Pagina V2 no corresponde a la solicitud | mac=" + LOG_A +
                         " | esperada=100 | posicion recibida=120 | se vuelve a pedir la posicion pendiente"));
  EXPECT_EQ(m.enviados(), std::vector<Bytes>{paquete_solicitud_datos(MAC_A, 100)});
  EXPECT_TRUE(m.logs.has("Reintento de datos enviado | mac=" + LOG_A + " | ptr=100 | timeout=10 s"));
  EXPECT_EQ(m.manager->sesion().reintentos_solicitud_datos, 1);
  const double repeticion = espera();
  // The clock starts at 1000 and was moved by 2, so the repeated request is timed from 1002. The
  // second wrong page arrives at 1004 and must leave this value alone.
  EXPECT_EQ(repeticion, 1002.0);

  m.reloj->advance(2);
  pagina(v2(120, registros_temperatura(120, 10)));
  EXPECT_TRUE(m.logs.has("CONTENCION | Pagina V2 descartada tras el reintento | mac=" + LOG_A +
                         " | esperada=100 | posicion recibida=120 | el timeout vigente no se amplia"));
  EXPECT_TRUE(m.enviados().empty());
  EXPECT_EQ(espera(), repeticion);
  EXPECT_EQ(d->datos_tree.size(), 100U);

  // The right page is still welcome, and V2 pages are never compared with recent ones.
  pagina(v2(100, registros_temperatura(0, 10)));
  EXPECT_TRUE(m.logs.has("Pagina aceptada y guardada 100-109 | bytes=60 | datosTree=110"));
  // These are the same records as in the page before, and they are accepted because the prefix 110
  // matches the request. The logged 60 bytes leave out the prefix.
  pagina(v2(110, registros_temperatura(0, 10)));
  EXPECT_TRUE(m.logs.has("Pagina aceptada y guardada 110-119 | bytes=60 | datosTree=120"));
}

// Three bytes cannot hold the four-byte position. The page is treated like one for a wrong
// position, not like an empty page, which would end the download.
TEST_F(Paginas, V2PageWithoutACompletePrefixIsAskedForAgain) {
  logger(300, 0, false, VERSION_PROTOCOLO_V2);
  m.iniciar_descarga(MAC_A);
  pagina(Bytes{0x00, 0x00, 0x00});
  EXPECT_TRUE(m.logs.has("CONTENCION | Pagina V2 no corresponde a la solicitud | mac=" + LOG_A +
                         " | esperada=0 | respuesta V2 sin posicion de memoria completa | se vuelve a pedir la "
                         "posicion pendiente"));
  EXPECT_EQ(m.enviados(), std::vector<Bytes>{paquete_solicitud_datos(MAC_A, 0)});
}

// An empty page that answers the request is the logger's own end mark, and it closes the download
// although the pointer promises 300 samples and none has come.
TEST_F(Paginas, EmptyPageEndsTheDownload) {
  for (const std::int64_t reservado : {std::int64_t{0}, VERSION_PROTOCOLO_V2}) {
    SCOPED_TRACE(reservado);
    // Each version gets its own engine, so that the logger, the session and the single FIN line of
    // one pass do not reach the next.
    MotorEnMemoria motor;
    motor.conectar();
    const auto d = motor.registrar(MAC_A, 300, false, reservado);
    motor.iniciar_descarga(MAC_A);
    // For V1 an empty page has no data at all. For V2 it is the prefix alone, and that prefix must
    // be the requested position, here 0.
    motor.recibir(paquete_registrador(ENVIAR_DATOS, MAC_A, reservado == 0 ? Bytes{} : v2(0, {})));
    EXPECT_TRUE(motor.logs.has("Pagina vacia recibida | mac=" + LOG_A + " | fin indicado por el registrador"));
    EXPECT_EQ(motor.logs.count("FIN"), 1);
    EXPECT_TRUE(motor.enviados().empty());
    const auto s = motor.manager->sesion();
    EXPECT_FALSE(s.b_sincronizando);
    EXPECT_EQ(s.instante_solicitud_datos, 0.0);
    EXPECT_FALSE(motor.manager->sync_sesion_activa());
    ASSERT_TRUE(motor.manager->obtener_resumen_sincronizacion());
    EXPECT_EQ(d->estado, "Ultima sincronizacion\n" + d->ultima_sincro);
  }
}

// With the pointer at 25 the pages bring 10, 10 and 5 samples. The third reaches the pointer, so
// FIN follows by itself and no request for 25 goes out.
TEST_F(Paginas, DownloadThatReachesTheDataPointerEndsWithFinAndCountsItsSamples) {
  const auto d = logger(25);
  m.iniciar_descarga(MAC_A);
  pagina(registros_temperatura(0, 10));
  const auto enCurso = m.manager->obtener_progreso_sincronizacion();
  EXPECT_TRUE(enCurso.activo);
  EXPECT_EQ(enCurso.recibido, 10);
  EXPECT_EQ(enCurso.total, 25);
  pagina(registros_temperatura(10, 10));
  pagina(registros_temperatura(20, 5));
  EXPECT_EQ(m.logs.count("FIN"), 1);
  EXPECT_EQ(m.enviados(), (std::vector<Bytes>{paquete_solicitud_datos(MAC_A, 10), paquete_solicitud_datos(MAC_A, 20)}));
  EXPECT_FALSE(m.manager->b_sincronizando());
  const auto resumen = m.manager->obtener_resumen_sincronizacion();
  ASSERT_TRUE(resumen);
  EXPECT_EQ(resumen->muestras, 25);
  const auto fin = m.manager->obtener_progreso_sincronizacion();
  EXPECT_FALSE(fin.activo);
  // The position reached is kept after the end, so the window can still show 25 of 25 while
  // `activo` is already false.
  EXPECT_EQ(fin.recibido, 25);
  EXPECT_EQ(m.recargar_store()->obtener(MAC_A)->datos_tree.size(), 25U);
}

// The pointer marks the end of the logger's valid records. A page of 10 with the pointer at 5
// gives positions 0-4 and the rest is thrown away, though the line still reports the 60 bytes
// received.
TEST_F(Paginas, PageReachingPastTheDataPointerIsCutThere) {
  const auto d = logger(5);
  m.iniciar_descarga(MAC_A);
  pagina(registros_temperatura(0, 10));
  EXPECT_TRUE(m.logs.has("CONTENCION | Pagina recortada al puntero de datos | mac=" + LOG_A +
                         " | solicitada=0 | ptrFlash=5 | muestras=10 | se guardan 5"));
  EXPECT_TRUE(m.logs.has("Pagina aceptada y guardada 0-4 | bytes=60 | datosTree=5"));
  EXPECT_EQ(m.logs.count("FIN"), 1);
  EXPECT_EQ(d->datos_tree.size(), 5U);
  EXPECT_EQ(d->datos_tree.obtener(5), nullptr);
  EXPECT_EQ(m.recargar_store()->obtener(MAC_A)->datos_tree.size(), 5U);
  // The positions past the pointer are still missing, so the records the
  // logger writes there are downloaded next time.
  EXPECT_EQ(d->datos_tree.primera_posicion_faltante_hasta(100), 5);
  EXPECT_EQ(m.manager->obtener_resumen_sincronizacion()->muestras, 5);
}

// A pointer of -5 is logged as it came but counts as a total of 0. The next position, 0, is
// already at the end, so the ACK leads straight to FIN without a request.
TEST_F(Paginas, NegativeDataPointerMeansNothingToDownload) {
  const auto d = logger(-5);
  m.recibir(paquete_configuracion_de(ENVIAR_CONFIG, d->configuracion));
  (void)m.enviados();
  m.recibir(paquete_registrador(CMD_ACK, MAC_A));
  EXPECT_TRUE(m.logs.has("Inicio sincro " + LOG_A + " | ptrFlash=-5 | datosTree=0 | siguiente=0"));
  EXPECT_EQ(m.logs.count("FIN"), 1);
  EXPECT_TRUE(m.enviados().empty());
  EXPECT_EQ(m.manager->obtener_progreso_sincronizacion().total, 0);
}

TEST_F(Paginas, HugeDataPointerIsDownloadedUpToWhatTheLoggerSends) {
  const auto d = logger(0x7FFFFFFF);
  // With this many samples missing the download opens with a fast batch request instead of the
  // single page request seen in the smaller downloads.
  EXPECT_EQ(m.iniciar_descarga(MAC_A), paquete_solicitud_lote_rapido(MAC_A, 0, 0x7FFFFFFF, 1, 6));
  // A V1 logger answers nothing to that; after the fall-back its pages come,
  // and an empty page ends the download.
  m.manager->enviar_solicitud_datos(MAC_A, 0);
  pagina(registros_temperatura(0, 10));
  pagina({});
  EXPECT_EQ(m.logs.count("FIN"), 1);
  EXPECT_EQ(d->datos_tree.size(), 10U);
  // The summary counts the samples received, 10, and not the distance to the pointer.
  EXPECT_EQ(m.manager->obtener_resumen_sincronizacion()->muestras, 10);
}

// A page that must be dropped, with the exact line it has to leave in the log. `nombre` becomes
// part of the test's name, where GoogleTest takes only letters, digits and underscores.
struct CasoDescarte {
  const char* nombre;
  Bytes datos;
  std::string linea;
};

class PaginasDescartadas : public testing::TestWithParam<CasoDescarte> {};

TEST_P(PaginasDescartadas, LeaveTheWaitRunningAndStoreNothing) {
  MotorEnMemoria m;
  m.conectar();
  const auto d = m.registrar(MAC_A, 100);
  m.iniciar_descarga(MAC_A);
  // One second passes so that a restarted wait would read 1001 instead of 1000.
  m.reloj->advance(1);
  const double antes = m.manager->sesion().instante_solicitud_datos;
  m.recibir(paquete_registrador(ENVIAR_DATOS, MAC_A, GetParam().datos));
  EXPECT_TRUE(m.logs.has(GetParam().linea));
  EXPECT_EQ(m.manager->sesion().instante_solicitud_datos, antes);
  EXPECT_EQ(m.manager->sesion().ptr_dato_solicitado, 0);
  EXPECT_TRUE(m.enviados().empty());
  EXPECT_TRUE(d->datos_tree.empty());
}

// Neither length is a whole number of records: 7 leaves 1 over 6 and 7 over 8, and 26 leaves 2
// over both 6 and 8.
INSTANTIATE_TEST_SUITE_P(
    Motivos, PaginasDescartadas,
    testing::Values(CasoDescarte{"tamano_incompatible", Bytes(7, 0x11),
                                 "CONTENCION | Pagina descartada por tamano incompatible | mac=" + LOG_A +
                                     " | solicitada=0 | bytes=7 | el timeout sigue activo"},
                    CasoDescarte{"tamano_de_ningun_registro", Bytes(26, 0x11),
                                 "CONTENCION | Pagina descartada por tamano incompatible | mac=" + LOG_A +
                                     " | solicitada=0 | bytes=26 | el timeout sigue activo"}),
    [](const testing::TestParamInfo<CasoDescarte>& info) { return std::string(info.param.nombre); });

// The length is worked out from the logger's type, so a packet without its humidity gives a
// negative data area. It must not pass for an empty page, which would end the session.
TEST_F(Paginas, NegativeDataLengthIsDropped) {
  const auto d = logger(100, 0, true);
  m.iniciar_descarga(MAC_A, true);
  const double antes = espera();
  pagina({});  // 10 bytes read with a 4-byte measurement: the data area is -2 bytes long
  EXPECT_TRUE(m.logs.has("CONTENCION | Pagina con longitud invalida descartada | mac=" + LOG_A +
                         " | solicitada=0 | el timeout sigue activo"));
  EXPECT_EQ(espera(), antes);
  EXPECT_TRUE(d->datos_tree.empty());
}

// Between the configuration packet and the ACK the session is held but no position has been
// requested, so a page has nowhere to go and is dropped, with or without records.
TEST_F(Paginas, PagesWhileNoPositionIsRequestedAreDropped) {
  const auto d = logger(100);
  m.recibir(paquete_configuracion_de(ENVIAR_CONFIG, d->configuracion));  // reserved, waiting for the ACK
  pagina(registros_temperatura(0, 2));
  EXPECT_TRUE(m.logs.has("CONTENCION | Pagina descartada sin una posicion solicitada | mac=" + LOG_A + " | bytes=12"));
  // An empty page answers no request either: the session stays.
  pagina({});
  EXPECT_TRUE(m.logs.has("CONTENCION | Pagina descartada sin una posicion solicitada | mac=" + LOG_A + " | bytes=0"));
  EXPECT_FALSE(m.logs.has("FIN"));
  EXPECT_TRUE(m.manager->b_sincronizando());
  EXPECT_TRUE(d->datos_tree.empty());
}

TEST_F(Paginas, V2PageWhileNoPositionIsRequestedIsDroppedWhateverItsPrefix) {
  const auto d = logger(100, 0, false, VERSION_PROTOCOLO_V2);
  m.recibir(paquete_configuracion_de(ENVIAR_CONFIG, d->configuracion));
  (void)m.enviados();
  // The session holds -1 while no position is requested. A plain comparison would take this prefix
  // for a match and, with no records behind it, end the download, so the pending position has to
  // be checked first.
  pagina(v2(-1, {}));
  EXPECT_TRUE(m.logs.has("CONTENCION | Pagina V2 descartada sin una posicion pendiente | mac=" + LOG_A +
                         " | posicion recibida=-1"));
  EXPECT_FALSE(m.logs.has("FIN"));
  EXPECT_TRUE(m.manager->b_sincronizando());
  EXPECT_TRUE(m.enviados().empty());
}

TEST_F(Paginas, PageOfALoggerWithoutSessionIsIgnored) {
  const auto d = logger(100);
  // Connecting and registering come first and the log is emptied after them, so any line found
  // below could only come from the page.
  m.logs.clear();
  pagina(registros_temperatura(0, 2));
  EXPECT_TRUE(m.logs.all().empty());
  EXPECT_TRUE(d->datos_tree.empty());
}

TEST_F(Paginas, RequestThatCannotBeSentEndsTheSession) {
  logger(100);
  // The session is reserved while the receiver still works, so the first write to fail is the data
  // request that answers the ACK.
  m.recibir(paquete_configuracion_de(ENVIAR_CONFIG, m.store->obtener(MAC_A)->configuracion));
  m.receptor.unplug();  // the write fails and declares the connection dead
  m.recibir(paquete_registrador(CMD_ACK, MAC_A));
  EXPECT_TRUE(m.logs.has("CONTENCION | No se pudo enviar la solicitud de datos | mac=" + LOG_A +
                         " | ptr=0 | se cancela esta sincronizacion"));
  EXPECT_FALSE(m.manager->b_sincronizando());
  EXPECT_EQ(m.manager->sesion().instante_solicitud_datos, 0.0);
  // The progress record stays open: the download is paused, not completed.
  EXPECT_TRUE(m.manager->sync_sesion_activa());
}

}  // namespace
}  // namespace tarnel::test

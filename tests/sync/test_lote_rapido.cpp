// The fast batch protocol on the engine over a receiver in memory: fragments,
// the batch end with its CRC-32, the single repetition and the restart of the
// connection, the choice between batches and pages, the remaining-time estimate.

#include <gtest/gtest.h>

#include "MotorEnMemoria.h"
#include "foundations/constants.h"
#include "sync/comandos_registrador.h"

namespace tarnel::test {
namespace {

// Feeds packets straight into the engine and checks what it logs, stores and sends in reply, with
// no port and no waiting. A download starts with registrar and iniciar_descarga, which returns the
// first request; later requests are collected with enviados, which also empties the list, so each
// check sees those sent since the last one. Fragments gather in an accumulator and reach the
// device's tree only when the batch end matches them. The request's id ties fragments and end to
// it, so a test must send the id of the latest request unless it means to be ignored.
const std::string LOG_A = "19 03 11 00 00 01";

// A fast request has 18 bytes with its id in byte 15. Anything else, such as a page request, gives
// -1, which is outside the id range of 1 to 255.
int identificador_de(const Bytes& solicitud) { return solicitud.size() == 18 ? solicitud[15] : -1; }

class Lotes : public testing::Test {
 protected:
  void SetUp() override { m.conectar(); }

  // Starts a download of a temperature logger holding `puntero` records; returns the first request.
  Bytes empezar(std::int64_t puntero) {
    // Keeps the live device, so tests can compare its tree in memory with what recargar_store
    // reads back from the database.
    d = m.registrar(MAC_A, puntero);
    return m.iniciar_descarga(MAC_A);
  }
  void fragmento_de(int id, int indice, const Bytes& registros) {
    m.recibir(paquete_registrador(ENVIAR_DATOS_RAPIDO, MAC_A, fragmento(id, indice, registros)));
  }
  void fin(const Bytes& datos) { m.recibir(paquete_registrador(ENVIAR_FIN_DATOS_RAPIDO, MAC_A, datos)); }
  // Six fragments of 39 records from `desde` and their batch end.
  void lote_completo(int id, std::int64_t desde, std::optional<std::uint32_t> crc = std::nullopt,
                     int paquetes_declarados = 6) {
    // 6 * 39 = 234 records. Another crc or packet count alters just the batch end; the six
    // fragments stay correct, so the end alone is at fault.
    for (int i = 0; i < 6; ++i) {
      fragmento_de(id, i, registros_temperatura(desde + i * 39, 39));
    }
    fin(fin_lote(id, desde, paquetes_declarados, 234, crc.value_or(crc_de(registros_temperatura(desde, 234)))));
  }

  MotorEnMemoria m;
  // Null until empezar runs.
  std::shared_ptr<Dispositivo> d;
};

TEST_F(Lotes, FullBatchIsStoredAndTheNextOneRequested) {
  const Bytes primera = empezar(1000);
  EXPECT_EQ(primera, paquete_solicitud_lote_rapido(MAC_A, 0, 1000, 1, 6));
  EXPECT_TRUE(m.logs.has("Solicitud de lote rapido | mac=" + LOG_A + " | ptr=0 | paquetes=6 | id=1 | timeout=10 s"));
  EXPECT_TRUE(m.manager->modo_solicitud_rapida());
  lote_completo(1, 0);
  const std::string crc = "0x" + [&] {
    // Eight hexadecimal digits and the terminating zero.
    char texto[9];
    std::snprintf(texto, sizeof texto, "%08X", crc_de(registros_temperatura(0, 234)));
    return std::string(texto);
  }();
  EXPECT_TRUE(m.logs.has("Lote rapido validado y guardado 0-233 | paquetes=6 | CRC32=" + crc));
  EXPECT_EQ(d->datos_tree.size(), 234U);
  // The generated temperature is 2000 plus the position, so a record stored in the wrong place
  // would show.
  EXPECT_EQ(d->datos_tree.obtener(233)->temperatura, 2233);
  EXPECT_EQ(m.enviados(), std::vector<Bytes>{paquete_solicitud_lote_rapido(MAC_A, 234, 1000, 2, 6)});
  EXPECT_TRUE(m.manager->rapido_confirmado(MAC_A));
  // Read back from the database, so the batch was saved and not just held in memory.
  EXPECT_EQ(m.recargar_store()->obtener(MAC_A)->datos_tree.size(), 234U);
}

// After the batch 300 - 234 = 66 records remain, fewer than a batch. They come as pages of 39 and
// 27, and the one that reaches 300 ends the session.
TEST_F(Lotes, TailShorterThanABatchGoesByPagesAndEndsWithFin) {
  empezar(300);
  lote_completo(1, 0);
  EXPECT_EQ(m.enviados(), std::vector<Bytes>{paquete_solicitud_datos(MAC_A, 234)});
  EXPECT_FALSE(m.manager->modo_solicitud_rapida());
  m.recibir(paquete_registrador(ENVIAR_DATOS, MAC_A, registros_temperatura(234, 39)));
  m.recibir(paquete_registrador(ENVIAR_DATOS, MAC_A, registros_temperatura(273, 27)));
  EXPECT_EQ(m.logs.count("FIN"), 1);
  EXPECT_EQ(m.manager->obtener_resumen_sincronizacion()->muestras, 300);
  EXPECT_EQ(m.recargar_store()->obtener(MAC_A)->datos_tree.size(), 300U);
}

TEST_F(Lotes, ChoiceBetweenBatchAndPageFollowsTheRemainingPositions) {
  struct Caso {
    std::int64_t puntero;
    bool temp_hum;
    bool rapido;
  };
  // Both sides of each limit: a full batch is 6 * 39 = 234 temperature records or 6 * 29 = 174 of
  // temperature and humidity. One record fewer goes by pages.
  for (const Caso c :
       {Caso{233, false, false}, Caso{234, false, true}, Caso{173, true, false}, Caso{174, true, true}}) {
    SCOPED_TRACE(c.puntero);
    // A fresh engine for each case, so that no session or device carries over from the one before.
    MotorEnMemoria motor;
    motor.conectar();
    motor.registrar(MAC_A, c.puntero, c.temp_hum);
    const Bytes primera = motor.iniciar_descarga(MAC_A, c.temp_hum);
    EXPECT_EQ(primera.at(0), c.rapido ? RECIBIR_DAME_DATOS_RAPIDO : RECIBIR_DAME_DATOS);
  }
}

TEST_F(Lotes, IncoherentEndIsRepeatedOnceWithANewIdentifierThenTheConnectionRestarts) {
  empezar(1000);
  // Six fragments arrive but the end declares five, so the batch is refused even though its CRC is
  // right.
  lote_completo(1, 0, std::nullopt, 5);
  const std::string motivo = "resumen incoherente (inicio=0, paquetes=5, muestras=234)";
  EXPECT_TRUE(m.logs.has("Lote rapido descartado; se repite completo desde 0 | " + motivo));
  // The same position under a new id, so that leftovers of the first attempt can be told apart.
  EXPECT_EQ(m.enviados(), std::vector<Bytes>{paquete_solicitud_lote_rapido(MAC_A, 0, 1000, 2, 6)});
  EXPECT_TRUE(m.logs.has("Reintento de lote rapido | mac=" + LOG_A + " | ptr=0 | paquetes=6 | id=2 | timeout=10 s"));
  EXPECT_TRUE(d->datos_tree.empty());

  lote_completo(2, 0, std::nullopt, 5);
  EXPECT_TRUE(m.logs.has("Lote rapido invalido tras repetirlo desde 0 | " + motivo + ". Se reiniciara la conexion."));
  EXPECT_EQ(m.manager->conn(), nullptr);
  EXPECT_FALSE(m.manager->b_sincronizando());
  EXPECT_TRUE(d->datos_tree.empty());
}

TEST_F(Lotes, EachNewBatchMayBeRepeatedOnce) {
  empezar(1000);
  lote_completo(1, 0, 0x12345678);    // bad: repeated as id 2
  lote_completo(2, 0);                // good
  lote_completo(3, 234, 0x12345678);  // bad again: a new batch, repeated as id 4
  // The good batch in between renews the allowance; without that, the second failure would have
  // closed the connection.
  EXPECT_EQ(m.logs.count_prefix("Lote rapido descartado; se repite completo desde "), 2);
  EXPECT_NE(m.manager->conn(), nullptr);
  lote_completo(4, 234);
  EXPECT_EQ(d->datos_tree.size(), 468U);
}

// The first value is computed from the records received, the second is the one the batch end
// declared. Both are printed with eight digits, so 0xABCD appears as 0x0000ABCD.
TEST_F(Lotes, CrcMismatchNamesBothValues) {
  empezar(1000);
  lote_completo(1, 0, 0x0000ABCD);
  char calculado[9];
  std::snprintf(calculado, sizeof calculado, "%08X", crc_de(registros_temperatura(0, 234)));
  EXPECT_TRUE(m.logs.has(std::string("Lote rapido descartado; se repite completo desde 0 | CRC32 incorrecto 0x") +
                         calculado + "; esperado 0x0000ABCD"));
  EXPECT_TRUE(d->datos_tree.empty());
}

TEST_F(Lotes, FragmentZeroAfterThreeAcceptedRestartsTheBatch) {
  empezar(1000);
  for (int i = 0; i < 3; ++i) {
    fragmento_de(1, i, registros_temperatura(i * 39, 39));
  }
  const auto antes = m.logs.all().size();
  // Same id as before: the logger restarts by itself and the engine sends no new request. If the
  // 117 records already gathered were kept, the totals would not match the batch end.
  lote_completo(1, 0);
  EXPECT_TRUE(m.logs.has("El registrador reanuda el lote tras tomar una muestra; se descartan 3 fragmentos parciales"));
  EXPECT_EQ(m.logs.all().size(), antes + 2 + 1);  // the restart line, the stored line, the next request
  EXPECT_EQ(d->datos_tree.size(), 234U);
}

TEST_F(Lotes, FragmentsAndEndsOfAnEarlierRequestAreIgnoredWithoutALine) {
  empezar(1000);
  lote_completo(1, 0, 0x1);  // repeated as id 2
  (void)m.enviados();
  const auto antes = m.logs.all().size();
  fragmento_de(1, 0, registros_temperatura(0, 39));
  // This end is correct in everything but its id, so the id is the only ground for ignoring it.
  fin(fin_lote(1, 0, 6, 234, crc_de(registros_temperatura(0, 234))));
  EXPECT_EQ(m.logs.all().size(), antes);
  EXPECT_TRUE(m.enviados().empty());
  lote_completo(2, 0);  // and the accumulator is untouched by them
  EXPECT_EQ(d->datos_tree.size(), 234U);
}

// The packet must clear the accumulator, the requested position and the current id together; any
// of them left over could let old fragments be stored.
TEST_F(Lotes, HoldersConfigurationPacketDuringABatchStartsOverWithoutItsBatch) {
  empezar(1000);
  fragmento_de(1, 0, registros_temperatura(0, 39));
  // The logger announces itself again in the middle of the batch: the session
  // waits for its ACK once more, with no position requested.
  m.recibir(paquete_configuracion_de(ENVIAR_CONFIG, d->configuracion));
  const auto s = m.manager->sesion();
  EXPECT_EQ(s.ptr_dato_solicitado, -1);
  EXPECT_FALSE(s.modo_solicitud_rapida);
  // Zero means that no batch is awaited, since real ids start at 1.
  EXPECT_EQ(s.identificador_lote_actual, 0);
  // The rest of the old batch, declared at -1 (FF FF FF FF), the position
  // "requested" now, must not land anywhere.
  for (int i = 1; i < 6; ++i) {
    fragmento_de(1, i, registros_temperatura(i * 39, 39));
  }
  // Matches the six fragments sent in all, in case the engine had gone on gathering them.
  fin(fin_lote(1, -1, 6, 234, crc_de(registros_temperatura(0, 234))));
  // Matches just the one fragment accepted before the announcement, in case the accumulator had
  // been kept but the later ones dropped.
  fin(fin_lote(1, -1, 1, 39, crc_de(registros_temperatura(0, 39))));
  EXPECT_TRUE(d->datos_tree.empty());
  EXPECT_FALSE(m.logs.has_prefix("Lote rapido validado"));
  // Its ACK starts the download again from the first missing position.
  m.recibir(paquete_registrador(CMD_ACK, MAC_A));
  // The current id was cleared but the numbering goes on, so the new request is 2 and fragments of
  // batch 1 stay recognisable.
  EXPECT_EQ(m.enviados().back(), paquete_solicitud_lote_rapido(MAC_A, 0, 1000, 2, 6));
}

TEST_F(Lotes, BatchReachingPastTheFinalPositionIsRefused) {
  empezar(240);  // a fast request, since 240 >= 234
  for (int i = 0; i < 6; ++i) {
    // 6 * 41 = 246 records, six past the end at 240. Count, summary and CRC agree with each other,
    // so only the check against the session's final position can refuse the batch.
    fragmento_de(1, i, registros_temperatura(i * 41, 41));
  }
  fin(fin_lote(1, 0, 6, 246, crc_de(registros_temperatura(0, 246))));
  EXPECT_TRUE(
      m.logs.has("Lote rapido descartado; se repite completo desde 0 | cantidad total incompatible con la sesión"));
  EXPECT_TRUE(d->datos_tree.empty());
}

struct CasoFallo {
  const char* nombre;
  int comando;
  Bytes datos;  // the id (1) is filled in
  std::string motivo;
};

class LotesFallidos : public testing::TestWithParam<CasoFallo> {};

// Sends one faulty packet as the first answer to request 1. Whatever the fault, the engine must
// ask for the whole batch again under id 2 and store nothing.
TEST_P(LotesFallidos, AreRepeatedWithTheirReason) {
  MotorEnMemoria m;
  m.conectar();
  const auto d = m.registrar(MAC_A, 1000);
  m.iniciar_descarga(MAC_A);
  m.recibir(paquete_registrador(GetParam().comando, MAC_A, GetParam().datos));
  EXPECT_TRUE(m.logs.has("Lote rapido descartado; se repite completo desde 0 | " + GetParam().motivo));
  EXPECT_EQ(m.enviados(), std::vector<Bytes>{paquete_solicitud_lote_rapido(MAC_A, 0, 1000, 2, 6)});
  EXPECT_TRUE(d->datos_tree.empty());
}

// A fragment starts with id, index and record count, so {1, 0} lacks its third byte. The short end
// is filled with ones so that its first byte is the live id and it is not ignored as an old one.
// The last two rows fix the order of the checks: both declare zero records, but a wrong position
// is reported first. 0x80000000 is read as a signed 32-bit number, hence -2147483648.
INSTANTIATE_TEST_SUITE_P(
    Motivos, LotesFallidos,
    testing::Values(CasoFallo{"sin_cabecera", ENVIAR_DATOS_RAPIDO, {1, 0}, "fragmento sin cabecera completa"},
                    CasoFallo{"fuera_de_secuencia", ENVIAR_DATOS_RAPIDO, fragmento(1, 2, registros_temperatura(0, 39)),
                              "secuencia inesperada 2; se esperaba 0"},
                    CasoFallo{"sin_muestras",
                              ENVIAR_DATOS_RAPIDO,
                              {1, 0, 0},
                              "longitud incompatible en el fragmento 0: muestras=0, bytes=0"},
                    CasoFallo{"longitud_distinta", ENVIAR_DATOS_RAPIDO, Bytes{1, 0, 5, 1, 2, 3, 4, 5, 6},
                              "longitud incompatible en el fragmento 0: muestras=5, bytes=6"},
                    CasoFallo{"registros_de_otro_tamano", ENVIAR_DATOS_RAPIDO,
                              fragmento(1, 0, registros_temp_hum(0, 3), 8),
                              "longitud incompatible en el fragmento 0: muestras=3, bytes=24"},
                    CasoFallo{"cierre_vacio", ENVIAR_FIN_DATOS_RAPIDO, {}, "cierre de lote sin identificador"},
                    CasoFallo{"cierre_corto", ENVIAR_FIN_DATOS_RAPIDO, Bytes(11, 1), "cierre con 11 bytes"},
                    CasoFallo{"cierre_sin_muestras", ENVIAR_FIN_DATOS_RAPIDO, fin_lote(1, 0, 0, 0, 0),
                              "cantidad total incompatible con la sesión"},
                    CasoFallo{"cierre_de_otra_posicion", ENVIAR_FIN_DATOS_RAPIDO, fin_lote(1, 0x80000000, 0, 0, 0),
                              "resumen incoherente (inicio=-2147483648, paquetes=0, muestras=0)"}),
    [](const testing::TestParamInfo<CasoFallo>& info) { return std::string(info.param.nombre); });

TEST_F(Lotes, SeventhFragmentIsOutOfSequence) {
  // 2000 records leave plenty after position 234, so the refusal cannot come from the end of the
  // data.
  empezar(2000);
  for (int i = 0; i < 6; ++i) {
    fragmento_de(1, i, registros_temperatura(i * 39, 39));
  }
  fragmento_de(1, 6, registros_temperatura(234, 39));
  // Both numbers are 6 because the fragment is the next in line, but a batch of six ends at index
  // 5.
  EXPECT_TRUE(m.logs.has("Lote rapido descartado; se repite completo desde 0 | secuencia inesperada 6; se esperaba 6"));
}

TEST_F(Lotes, IdentifiersWrapFrom255ToOne) {
  empezar(1000);
  // empezar used id 1, so these 254 requests take 2 to 255 and the next one wraps to 1, skipping
  // 0.
  for (int i = 0; i < 254; ++i) {
    m.manager->enviar_solicitud_lote_rapido(MAC_A, 0);
  }
  auto enviados = m.enviados();
  ASSERT_EQ(enviados.size(), 254U);
  EXPECT_EQ(identificador_de(enviados.front()), 2);
  EXPECT_EQ(identificador_de(enviados.back()), 255);
  m.manager->enviar_solicitud_lote_rapido(MAC_A, 0);
  EXPECT_EQ(identificador_de(m.enviados().at(0)), 1);
}

TEST_F(Lotes, EstimateFollowsTheRateOfStoredBatchesWhileFastRequestsRun) {
  empezar(1234);
  EXPECT_FALSE(m.manager->obtener_estimacion_sincronizacion());  // one pair only
  // Must come before the batch, so that the second pair of time and position lies 5 s after the
  // first.
  m.reloj->advance(5);
  lote_completo(1, 0);
  const auto estimacion = m.manager->obtener_estimacion_sincronizacion();
  ASSERT_TRUE(estimacion);
  // 1234 - 234 = 1000 records remain, and 234 took 5 s, which gives about 21.37 s.
  EXPECT_NEAR(*estimacion, 1000.0 * 5 / 234, 1e-9);
  EXPECT_NEAR(*estimacion, 21.4, 0.05);
}

}  // namespace
}  // namespace tarnel::test

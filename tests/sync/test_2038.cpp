// A logger whose clock has passed 2038-01-19 03:14:07 UTC, the last second a
// signed 32-bit time holds: its unsigned times are downloaded, stored,
// exported and published as they are.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "LoggerNetwork.h"
#include "SimulatedReceiver.h"
#include "SistemaPty.h"
#include "foundations/readings.h"
#include "foundations/time_texts.h"
#include "publish/cargas_mqtt.h"
#include "reports/csv_export.h"
#include "reports/excel_export.h"
#include "support/file_bytes.h"

namespace tarnel::test {
namespace {

using ::testing::HasSubstr;

// 2^31 - 1, or 0x7FFFFFFF. One second more sets the top bit, which a signed 32-bit read would turn
// into a negative time.
constexpr std::int64_t ULTIMO_SEGUNDO_CON_SIGNO = 2147483647;

TEST(Reloj2038, TimesPastTheSigned32BitLimitAreDownloadedExportedAndPublishedAsTheyAre) {
  SistemaPty s;
  sim::SimulatedReceiver receptor;
  sim::LoggerNetwork red(receptor);
  sim::LoggerOptions o;
  o.mac = Mac::from_decimal_string("380119000001");
  o.registros = 40;
  // Position 10 is the last signed second; 11 to 39 lie after it.
  o.primer_instante = ULTIMO_SEGUNDO_CON_SIGNO - 10 * 60;
  const auto logger = red.add(o);
  s.conectar(receptor.port_path());
  ASSERT_TRUE(red.pulsar_boton(logger->mac()));
  // The download runs while the test waits, so the database is read only after its end is logged.
  ASSERT_TRUE(s.llega("FIN"));

  // Position 39 is 39 - 10 = 29 minutes past the limit: 03:14:07 becomes 03:43:07 UTC, which is
  // the 04:43:07+01:00 expected in the published text below.
  const std::int64_t t39 = ULTIMO_SEGUNDO_CON_SIGNO + 29 * 60;
  auto stored = std::make_unique<MapaStore>(s.dir / "tarnel.db");
  stored->cargar();
  const auto d = stored->obtener(logger->mac());
  ASSERT_NE(d, nullptr);
  for (std::int64_t p = 1; p < 40; ++p) {
    const DatoT* dato = d->datos_tree.obtener(p);
    ASSERT_NE(dato, nullptr) << p;
    EXPECT_EQ(dato->timestamp, o.primer_instante + p * 60) << "position " << p;
    EXPECT_TRUE(dato->timestamp_real) << "position " << p;
  }

  const auto csv = exportar_csv(*d, s.dir / "exportes");
  ASSERT_EQ(csv.size(), 1U);
  EXPECT_THAT(file_bytes(csv.front()), HasSubstr(timestamp_to_string(t39)));
  const auto libros = exportar_excel(*d, s.dir / "exportes");
  ASSERT_EQ(libros.size(), 1U) << "a workbook, not \"No hay datos para generar el Excel.\"";
  EXPECT_THAT(libros.front().filename().string(), HasSubstr("2038"));

  // Positions 30 to 39 all lie past the limit, the first by 20 minutes. The loop above has already
  // asserted that none of them is null.
  std::vector<std::pair<std::int64_t, DatoT>> lote;
  for (std::int64_t p = 30; p < 40; ++p) {
    lote.emplace_back(p, *d->datos_tree.obtener(p));
  }
  const std::string carga = carga_muestras(logger->mac(), OrigenMqtt{"sala", "2.3.1"}, lote);
  EXPECT_THAT(carga, HasSubstr("\"ts\":" + std::to_string(t39)));
  EXPECT_THAT(carga, HasSubstr("2038-01-19T04:43:07+01:00"));
}

TEST(Reloj2038, TheRecordsTimeIsUnsignedButForItsTwoMarks) {
  struct Caso {
    Bytes bytes;
    std::int64_t tiempo;
  };
  // The bytes are little-endian, and fewer than four are accepted: 0x10, 0x27 is 0x2710, or 10000.
  // Only the two highest values turn negative, 0xFFFFFFFE to -2 and 0xFFFFFFFF to -1, so
  // 0xFFFFFFFD is the largest ordinary time.
  for (const auto& [bytes, tiempo] : {Caso{{0xFF, 0xFF, 0xFF, 0x7F}, ULTIMO_SEGUNDO_CON_SIGNO},
                                      Caso{{0x00, 0x00, 0x00, 0x80}, ULTIMO_SEGUNDO_CON_SIGNO + 1},
                                      Caso{{0xFD, 0xFF, 0xFF, 0xFF}, 4294967293},
                                      Caso{{0xFE, 0xFF, 0xFF, 0xFF}, -2},
                                      Caso{{0xFF, 0xFF, 0xFF, 0xFF}, -1},
                                      Caso{{0x10, 0x27}, 10000}}) {
    EXPECT_EQ(timestamp_from_bytes(bytes), tiempo);
  }
  // Low byte first, 0x0B00 is 2816, and 2816 / 128 gives the 22.0. The time follows as four bytes,
  // 0x8000003B: its top bit is set, yet it must not be taken for a mark.
  Bytes registro = {0x00, 0x0B};  // 22.0 °C
  append_dword(registro, ULTIMO_SEGUNDO_CON_SIGNO + 60);
  const DatoT d = DatoT::from_bytes(registro, false);
  EXPECT_EQ(d.timestamp, ULTIMO_SEGUNDO_CON_SIGNO + 60);
  EXPECT_TRUE(d.timestamp_real);
  EXPECT_FALSE(d.es_marca());
}

}  // namespace
}  // namespace tarnel::test

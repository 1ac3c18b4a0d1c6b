// Numbered excursions and their acknowledgements on a real database file: one
// number per excursion whether the check-ins or the record saw it first, row
// ids the record gives again, what stays when the record forgets, and the
// reads of the window, "/pendientes" and the report.

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <vector>

#include "alarms/AlmacenReconocimientos.h"
#include "storage/MapaStore.h"
#include "support/TempDir.h"
#include "support/muestras.h"

namespace tarnel {
namespace {

constexpr std::int64_t T0 = 1742216400;
const Reconocimiento ANA{T0 + 900, "Ana García", "Puerta cerrada", OrigenReconocimiento::telegram, "4242"};

// Keeps the order of the read, so the comparisons below check the sorting as well as the contents.
std::vector<std::int64_t> numeros(const std::vector<ExcursionNumerada>& excursiones) {
  std::vector<std::int64_t> n;
  for (const auto& e : excursiones) {
    n.push_back(e.numero);
  }
  return n;
}

class Numeracion : public testing::Test {
 protected:
  // The store goes first, to load the database file, and is gone by the end of its statement; the
  // numbering tables are then added to that same file.
  Numeracion() {
    MapaStore(bd).cargar();
    almacen.crear_tablas();
  }
  // One view of an excursion as the check-ins report it: no end means it is still under way.
  // Calling it again with the same start, class and device updates that excursion instead of
  // adding one.
  std::int64_t en_vivo(std::int64_t inicio, std::optional<std::int64_t> fin = std::nullopt, std::int64_t extremo = 1200,
                       ClaseExcursion clase = ClaseExcursion::alta, const Mac& mac = test::mac_n(1)) {
    return almacen.numerar_en_vivo(mac, clase, {inicio, fin, extremo}, 1024);
  }
  // Hands over rows of the record and returns the number of each by row id. With `todas` the rows
  // are the whole record of that class, so numbers held by rows not listed are let go; without it
  // the other rows stay as they were.
  std::map<std::int64_t, std::int64_t> registro(std::vector<FilaNumerable> filas, bool todas = false,
                                                ClaseExcursion clase = ClaseExcursion::alta,
                                                const Mac& mac = test::mac_n(1)) {
    return almacen.numerar_registro(mac, clase, filas, todas);
  }

  // The order of these members matters: the path is built from the directory, and the storage from
  // the path.
  test::TempDir dir;
  const std::filesystem::path bd = dir / "tarnel.db";
  AlmacenReconocimientos almacen{bd};
};

// An excursion of the check-ins is known by device, class and start. Its end and extreme may
// change from call to call without costing it its number.
TEST_F(Numeracion, TheCheckInsGiveANumberOnceAndTheViewFollowsThem) {
  const auto n = en_vivo(T0);
  EXPECT_EQ(en_vivo(T0, std::nullopt, 1300), n);
  EXPECT_EQ(en_vivo(T0, T0 + 1800, 1350), n);
  EXPECT_EQ(almacen.numero_en_vivo(test::mac_n(1), ClaseExcursion::alta, T0), n);
  EXPECT_EQ(almacen.numero_en_vivo(test::mac_n(1), ClaseExcursion::baja, T0), std::nullopt);
  const auto e = almacen.excursion(n);
  ASSERT_TRUE(e);
  // The view holds what the last call passed: the end at T0 + 1800 and 1350, no longer 1200 or
  // 1300.
  EXPECT_EQ(e->en_vivo, (TramoExcursion{T0, T0 + 1800, 1350}));
  EXPECT_EQ(e->umbral, 1024);
  EXPECT_FALSE(e->abierta());
  // Another start, class or device is another excursion; numbers are never given twice.
  const auto otra = en_vivo(T0 + 3600);
  const auto baja = en_vivo(T0, std::nullopt, -300, ClaseExcursion::baja);
  const auto sensor = en_vivo(T0, std::nullopt, 32767, ClaseExcursion::sensor, test::mac_n(2));
  EXPECT_EQ((std::set<std::int64_t>{n, otra, baja, sensor}).size(), 4U);
  // A later number is greater, even for another device and class: one sequence serves them all.
  EXPECT_GT(sensor, baja);
}

// Each case lets the check-ins number an excursion first and then brings one row of the record.
// `mismo` tells whether the row must take that number, `juntos` the span and extreme expected from
// both views together.
TEST_F(Numeracion, TheRecordsRowOfWhatTheCheckInsSawTakesTheirNumber) {
  struct Caso {
    const char* que;
    TramoExcursion vivo;
    FilaNumerable fila;
    bool mismo;
    TramoExcursion juntos;
  };
  // In the second case the views T0 to T0 + 1800 at 1200 and T0 - 600 to T0 + 1500 at 1400 join as
  // the earlier start, the later end and the higher reading. In the third the row ends 300 s
  // before the check-ins begin, so it keeps its own span under a new number.
  const std::vector<Caso> casos = {
      {"the record starts earlier, both still open", {T0, std::nullopt, 1200}, {7, {T0 - 600, std::nullopt, 1100}, 1024},
       true, {T0 - 600, std::nullopt, 1200}},
      {"both ended: the widest span and reading", {T0, T0 + 1800, 1200}, {7, {T0 - 600, T0 + 1500, 1400}, {}},
       true, {T0 - 600, T0 + 1800, 1400}},
      {"the record's row ended before the check-ins began", {T0, std::nullopt, 1200}, {7, {T0 - 900, T0 - 300, 1100}, {}},
       false, {T0 - 900, T0 - 300, 1100}},
  };
  for (const Caso& c : casos) {
    // A new database for each case, as an excursion left by the previous one could be matched by
    // this row.
    test::TempDir otra;
    MapaStore(otra / "tarnel.db").cargar();
    const AlmacenReconocimientos a(otra / "tarnel.db");
    a.crear_tablas();
    const auto vivo = a.numerar_en_vivo(test::mac_n(1), ClaseExcursion::alta, c.vivo, 1024);
    const std::vector<FilaNumerable> filas = {c.fila};
    const auto dados = a.numerar_registro(test::mac_n(1), ClaseExcursion::alta, filas, false);
    ASSERT_EQ(dados.size(), 1U) << c.que;
    EXPECT_EQ(dados.at(7) == vivo, c.mismo) << c.que;
    const auto e = a.excursion(dados.at(7));
    ASSERT_TRUE(e) << c.que;
    EXPECT_EQ(e->tramo(), c.juntos) << c.que;
    EXPECT_EQ(e->fila, 7) << c.que;
  }
}

TEST_F(Numeracion, EachLiveNumberGoesToOneRowOfItsOwnClass) {
  const auto alta = en_vivo(T0);
  // Row 3 spans T0, where the check-ins began, and takes their number; row 4 begins 120 s later
  // and gets a new one.
  const auto dados = registro({{3, {T0 - 60, T0 + 60, 1100}, {}}, {4, {T0 + 120, std::nullopt, 1150}, {}}});
  EXPECT_EQ(dados.at(3), alta);
  EXPECT_NE(dados.at(4), alta);
  // A row below the low threshold at the same time is not the high excursion.
  const auto baja = registro({{3, {T0 - 60, T0 + 60, -300}, {}}}, false, ClaseExcursion::baja);
  // Row id 3 is already in use under the high class, so a row is told apart by class as well as by
  // id.
  EXPECT_NE(baja.at(3), alta);
  // Numbered again, a row keeps its number and its view grows.
  EXPECT_EQ(registro({{4, {T0 + 120, T0 + 900, 1190}, {}}}).at(4), dados.at(4));
  EXPECT_EQ(almacen.excursion(dados.at(4))->registro, (TramoExcursion{T0 + 120, T0 + 900, 1190}));
}

TEST_F(Numeracion, CheckInsThatSeeAnExcursionTheRecordBroughtTakeItsNumber) {
  const auto dados = registro({{9, {T0 - 3600, std::nullopt, 1100}, {}}});
  // The row has been open since an hour before T0 and had no view of the check-ins yet, so theirs
  // joins it.
  EXPECT_EQ(en_vivo(T0), dados.at(9));
  // Once it has its check-ins' view, a later excursion they see is another one.
  EXPECT_NE(en_vivo(T0 + 7200), dados.at(9));
}

TEST_F(Numeracion, ARowTheRecordNoLongerHoldsLetsItsNumberGo) {
  // Row 5 is left unanswered and row 6 is acknowledged below, so the two can be followed
  // separately through the recomputation.
  const auto viejos = registro({{5, {T0, T0 + 600, 1100}, {}}, {6, {T0 + 3600, T0 + 4000, 1100}, {}}});
  const auto vivo = en_vivo(T0 + 7200);
  registro({{7, {T0 + 7000, std::nullopt, 1100}, {}}});  // takes the live number
  ASSERT_TRUE(almacen.reconocer(viejos.at(6), ANA));
  // Recomputed: rows 5 and 7 went, and the record gave id 5 to another excursion.
  const auto nuevos = registro({{5, {T0 + 10000, T0 + 10600, 1100}, {}}, {6, {T0 + 3600, T0 + 4000, 1100}, {}}}, true);
  // The id is the same but the span is not: T0 to T0 + 600 before, T0 + 10000 to T0 + 10600 now.
  // Row 6 comes back with its old span and so keeps its number.
  EXPECT_NE(nuevos.at(5), viejos.at(5));
  EXPECT_EQ(nuevos.at(6), viejos.at(6));
  EXPECT_FALSE(almacen.excursion(viejos.at(5))->vigente);
  // What the check-ins saw is still an excursion, ready for the row that brings it again.
  EXPECT_TRUE(almacen.excursion(vivo)->vigente);
  // Row 7 is gone, so the number is tied to no row until row 8, which spans the live start at T0 +
  // 7200, takes it.
  EXPECT_EQ(almacen.excursion(vivo)->fila, std::nullopt);
  EXPECT_EQ(registro({{8, {T0 + 6900, T0 + 8000, 1100}, {}}}).at(8), vivo);
  // By start: T0 + 3600, then the live one, then T0 + 10000. The old number of row 5 is not
  // listed, as it is neither current nor acknowledged.
  EXPECT_EQ(numeros(almacen.excursiones(test::mac_n(1))), (std::vector<std::int64_t>{viejos.at(6), vivo, nuevos.at(5)}));
}

TEST_F(Numeracion, AnErasedLoggersExcursionsGoButWhoAnsweredStays) {
  const auto dados = registro({{1, {T0, T0 + 600, 1100}, {}}, {2, {T0 + 3600, T0 + 4000, 1100}, {}}});
  ASSERT_TRUE(almacen.reconocer(dados.at(1), ANA));
  almacen.olvidar(test::mac_n(1));
  // Of the two rows only the acknowledged one is still listed; the other leaves with the record.
  EXPECT_EQ(numeros(almacen.excursiones(test::mac_n(1))), std::vector<std::int64_t>{dados.at(1)});
  // The new record's first row is a new excursion, whatever its id.
  EXPECT_NE(registro({{1, {T0 + 90000, T0 + 90600, 1100}, {}}}).at(1), dados.at(1));
}

TEST_F(Numeracion, AnExcursionIsAcknowledgedOnceAndItSurvivesARestart) {
  const auto n = en_vivo(T0);
  EXPECT_FALSE(almacen.reconocer(n + 100, ANA));  // no such number
  EXPECT_TRUE(almacen.reconocer(n, ANA));
  Reconocimiento otro = ANA;
  otro.nombre = "Luis";
  // The first answer stands: a second one is refused and leaves the stored name alone, as the
  // check on ANA below shows.
  EXPECT_FALSE(almacen.reconocer(n, otro));
  // A second storage object on the same file stands for the restart, so what it reads must have
  // been written to disk.
  const AlmacenReconocimientos despues(bd);
  const auto e = despues.excursion(n);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->reconocimiento, ANA);
  EXPECT_TRUE(e->reconocida());
  // The excursion has no end yet, so it is the acknowledgement alone that takes it off the pending
  // ones.
  EXPECT_FALSE(e->pendiente());
}

// For the message and for the escalation the first call wins; a later one changes neither the time
// nor the text.
TEST_F(Numeracion, TheFirstMessageAndTheEscalationAreNotedOnce) {
  const auto n = en_vivo(T0);
  almacen.anotar_aviso(n, T0 + 60, "Alarma Temperatura en Dispositivo Sala: 9.4ºC");
  almacen.anotar_aviso(n, T0 + 3660, "Alarma Temperatura en Dispositivo Sala: 9.9ºC");
  almacen.anotar_escalado(n, T0 + 1000);
  almacen.anotar_escalado(n, T0 + 2000);
  const auto e = almacen.excursion(n);
  EXPECT_EQ(e->primer_aviso, T0 + 60);
  EXPECT_EQ(e->texto_aviso, "Alarma Temperatura en Dispositivo Sala: 9.4ºC");
  EXPECT_EQ(e->escalado, T0 + 1000);
}

TEST_F(Numeracion, PendingAreThoseUnderWayOrToldOfThatNobodyAnsweredFor) {
  // Numbered in another order than they started, so the expected list, T0, T0 + 50 and T0 + 100,
  // shows that pending ones are sorted by start, across devices.
  const auto abierta = en_vivo(T0 + 100);                              // under way
  const auto avisada = en_vivo(T0, T0 + 50, 1200, ClaseExcursion::baja);  // ended, but told of
  almacen.anotar_aviso(avisada, T0 + 10, "Alarma");
  const auto dados = registro({{1, {T0 - 9000, T0 - 8000, 1100}, {}}});  // old, never told of
  const auto otro = en_vivo(T0 + 50, std::nullopt, 32767, ClaseExcursion::sensor, test::mac_n(2));
  // Under way like the first one, but answered for, which is enough to leave it out.
  const auto contestada = en_vivo(T0 + 200, std::nullopt, 1300, ClaseExcursion::alta, test::mac_n(2));
  ASSERT_TRUE(almacen.reconocer(contestada, ANA));
  EXPECT_EQ(numeros(almacen.pendientes()), (std::vector<std::int64_t>{avisada, otro, abierta}));
  EXPECT_FALSE(almacen.excursion(dados.at(1))->pendiente());
}

TEST_F(Numeracion, TheReportReadsTheAcknowledgedOnesOfAPeriod) {
  const auto dados = registro({{1, {T0, T0 + 600, 1100}, {}},
                               {2, {T0 + 86400, T0 + 87000, 1100}, {}},
                               {3, {T0 + 200000, std::nullopt, 1100}, {}}});
  // All three are acknowledged, so in the reads below only the period decides between them.
  for (const auto& [fila, numero] : dados) {
    ASSERT_TRUE(almacen.reconocer(numero, ANA));
  }
  registro({{4, {T0 + 100, T0 + 300, 1100}, {}}});  // not acknowledged
  // Row 1 ends at T0 + 600, after the period begins, and counts. Row 2 starts exactly at T0 +
  // 86400, the end of the period, and does not.
  const auto periodo = almacen.reconocidas(test::mac_n(1), T0 + 500, T0 + 86400);
  EXPECT_EQ(numeros(periodo), std::vector<std::int64_t>{dados.at(1)});
  // Row 3 started long before this period but has no end, so it still reaches into it.
  EXPECT_EQ(numeros(almacen.reconocidas(test::mac_n(1), T0 + 300000, T0 + 400000)),
            std::vector<std::int64_t>{dados.at(3)});
  EXPECT_TRUE(almacen.reconocidas(test::mac_n(2), T0, T0 + 400000).empty());
}

TEST(NumeracionSinTablas, ReadsFindNothingAndWriteNothing) {
  test::TempDir dir;
  // The database is loaded but crear_tablas() is not called, so each read has to cope with tables
  // that do not exist.
  MapaStore(dir / "tarnel.db").cargar();
  const AlmacenReconocimientos almacen(dir / "tarnel.db");
  EXPECT_EQ(almacen.excursion(1), std::nullopt);
  EXPECT_TRUE(almacen.excursiones(test::mac_n(1)).empty());
  EXPECT_TRUE(almacen.pendientes().empty());
  EXPECT_TRUE(almacen.reconocidas(test::mac_n(1), 0, T0).empty());
  // Opened directly, to see that none of the reads created the table on the way.
  SQLite::Database bd(dir / "tarnel.db");
  EXPECT_FALSE(bd.tableExists("excursiones_numeradas"));
}

}  // namespace
}  // namespace tarnel

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "alarms/HistorialUmbrales.h"
#include "camara_alarmas.h"
#include "alarms/ServicioAlarmas.h"
#include "model/Dispositivo.h"
#include "notify/DifusorAvisos.h"
#include "storage/MapaStore.h"
#include "support/BdInaccesible.h"
#include "support/FicheroInmutable.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "support/muestras.h"

namespace tarnel {
namespace {

using test::ManualClock;
using test::TempDir;
using test::CODIGO;
using test::DIA;
using test::MAC;
using test::raw;
using test::T0;
constexpr std::int64_t MIN = 60;
constexpr std::int64_t H = 3600;

// Cámara and the service, and its battery reading.
class Alarmas : public test::CamaraConAlarmas {
 protected:
  void bateria(std::int64_t lectura) {
    const auto lock = store->bloquear();
    store->obtener(MAC)->configuracion.lectura_bat = lectura;
  }
};

// ---- live check-ins ----

struct Lectura {
  double tras_min;  // minutes after the previous check-in
  double grados;    // 1e9: a sensor diagnostic code
};

struct CasoEnVivo {
  std::string nombre;
  AjustesAlarma ajustes;
  std::vector<Lectura> lecturas;
  std::vector<std::string> esperados;
};

void PrintTo(const CasoEnVivo& caso, std::ostream* os) { *os << caso.nombre; }

const std::string ALTA_31 = "Alarma Temperatura en Dispositivo Cámara: 31.0ºC";
const std::string ERROR_SENSOR =
    "Error de sensor en Dispositivo Cámara: Error sensor 0x7FFF: Error genérico de sensor generado por un firmware "
    "anterior";

// Combines the fixture with the table parameter, so each row gets its own store, service and
// clock.
class EnVivo : public Alarmas, public testing::WithParamInterface<CasoEnVivo> {};

TEST_P(EnVivo, SendsWhatIsDue) {
  servicio->guardar_ajustes(MAC, GetParam().ajustes);
  for (const Lectura& l : GetParam().lecturas) {
    minutos(l.tras_min);
    if (l.grados == 1e9) {
      en_vivo(32767);
    } else {
      check_in(l.grados);
    }
  }
  EXPECT_EQ(textos(), GetParam().esperados);
}

INSTANTIATE_TEST_SUITE_P(
    Politica, EnVivo,
    testing::Values(
        CasoEnVivo{"TenCheckInsWithinTheRepeatIntervalGiveOne",
                   {0, 60, 0.5},
                   {{0, 31}, {5, 31}, {5, 31}, {5, 31}, {5, 31}, {5, 31}, {5, 31}, {5, 31}, {5, 31}, {5, 31}},
                   {ALTA_31}},
        CasoEnVivo{"RepeatsOncePerInterval",
                   {0, 60, 0.5},
                   {{0, 31}, {30, 31}, {29, 31}, {1, 31}, {30, 31}, {30, 31}},
                   {ALTA_31, ALTA_31, ALTA_31}},
        CasoEnVivo{
            "RepeatZeroSendsAtEveryCheckIn", {0, 0, 0.5}, {{0, 31}, {1, 31}, {1, 31}}, {ALTA_31, ALTA_31, ALTA_31}},
        CasoEnVivo{"DelayHoldsTheFirstAlarm", {15, 60, 0.5}, {{0, 31}, {10, 31}, {5, 31}, {5, 31}}, {ALTA_31}},
        CasoEnVivo{"ShorterThanTheDelayIsNeverSentNorCleared", {15, 60, 0.5}, {{0, 31}, {10, 31}, {1, 25}}, {}},
        CasoEnVivo{
            "BackInRangeClearsOnce",
            {0, 60, 0.5},
            {{0, 31}, {30, 32.5}, {45, 25}, {30, 25}},
            {ALTA_31, "Temperatura normalizada en Dispositivo Cámara: 25.0ºC (fuera de rango 1 h 15 min, máx 32.5ºC)"}},
        CasoEnVivo{
            "WaveringWithinTheHysteresisIsOneExcursion",
            {0, 0, 0.5},
            {{0, 30.1}, {5, 29.9}, {5, 30.2}, {5, 29.6}, {5, 29.5}, {5, 29.5}},
            {"Alarma Temperatura en Dispositivo Cámara: 30.1ºC", "Alarma Temperatura en Dispositivo Cámara: 30.2ºC",
             "Temperatura normalizada en Dispositivo Cámara: 29.5ºC (fuera de rango 20 min, máx 30.2ºC)"}},
        CasoEnVivo{"LowOneClearsWithItsMinimum",
                   {0, 60, 0.5},
                   {{0, 1}, {10, -3}, {10, 3}, {5, 3}},
                   {"Alarma Temperatura en Dispositivo Cámara: 1.0ºC",
                    "Temperatura normalizada en Dispositivo Cámara: 3.0ºC (fuera de rango 20 min, mín -3.0ºC)"}},
        CasoEnVivo{"EqualToTheThresholdIsInside", {0, 60, 0.5}, {{0, 30}, {5, 2}}, {}},
        // Codes neither start nor end an excursion; their own alarm keeps the
        // repeat interval across runs, and only an alarmed run is told recovered.
        CasoEnVivo{"ADiagnosticCodeNeitherStartsNorEndsAnExcursion",
                   {0, 60, 0.5},
                   {{0, 1e9}, {5, 31}, {5, 1e9}, {5, 31}},
                   {ERROR_SENSOR, "Sensor recuperado en Dispositivo Cámara: 31.0ºC", ALTA_31}},
        CasoEnVivo{"ACodeBetweenTwoGoodReadingsDoesNotHoldUpTheAllClear",
                   {0, 60, 0.5},
                   {{0, 31}, {5, 29}, {5, 1e9}, {5, 29}},
                   {ALTA_31, ERROR_SENSOR, "Sensor recuperado en Dispositivo Cámara: 29.0ºC",
                    "Temperatura normalizada en Dispositivo Cámara: 29.0ºC (fuera de rango 5 min, máx 31.0ºC)"}},
        CasoEnVivo{"OneGoodReadingIsNotYetNormal",
                   {0, 60, 0.5},
                   {{0, 31}, {5, 29}, {5, 31}, {5, 29}, {5, 29}},
                   {ALTA_31,
                    "Temperatura normalizada en Dispositivo Cámara: 29.0ºC (fuera de rango 15 min, máx 31.0ºC)"}},
        CasoEnVivo{"CrossingToTheOtherSideEndsWithoutAnAllClear",
                   {0, 60, 0.5},
                   {{0, 31}, {5, 1}, {5, 3}, {5, 3}},
                   {ALTA_31, "Alarma Temperatura en Dispositivo Cámara: 1.0ºC",
                    "Temperatura normalizada en Dispositivo Cámara: 3.0ºC (fuera de rango 5 min, mín 1.0ºC)"}},
        // 9/7.4 °C on a 8 °C fridge every 5 min: the door never stays shut for two check-ins.
        CasoEnVivo{"ReadingsAlternatingAcrossTheHysteresisAreOneExcursion",
                   {0, 60, 0.5},
                   {{0, 31}, {5, 29.4}, {5, 31}, {5, 29.4}, {5, 31}, {5, 29.4}, {5, 31}, {5, 29.4}, {5, 31},
                    {5, 29.4}, {5, 31}, {5, 29.4}},
                   {ALTA_31}},
        CasoEnVivo{"ASensorErrorAlarmsAfterTheDelayRepeatsAndRecovers",
                   {10, 30, 0.5},
                   {{0, 1e9}, {5, 1e9}, {5, 1e9}, {25, 1e9}, {5, 1e9}, {5, 22}},
                   {ERROR_SENSOR, ERROR_SENSOR, "Sensor recuperado en Dispositivo Cámara: 22.0ºC"}},
        CasoEnVivo{"ARunOfCodesShorterThanTheDelaySendsNothing", {10, 30, 0.5}, {{0, 1e9}, {5, 22}}, {}}),
    [](const testing::TestParamInfo<CasoEnVivo>& info) { return info.param.nombre; });

// Door cycles: out for one check-in, back for two, every quarter of an hour.
// The repeat interval holds across excursions: after the first alarm and its
// all-clear, the next ones wait for one message at the end of the interval.
TEST_F(Alarmas, DoorCyclesGiveAtMostThreeMessagesAnHour) {
  std::vector<std::pair<double, std::string>> enviados_en;  // minute, text
  for (int m = 0; m <= 120; m += 5) {
    check_in(m % 15 == 0 ? 31 : 29);
    for (const std::string& t : textos()) {
      enviados_en.emplace_back(m, t);
    }
    minutos(5);
  }
  const std::vector<std::pair<double, std::string>> esperados = {
      {0, ALTA_31},
      {10, "Temperatura normalizada en Dispositivo Cámara: 29.0ºC (fuera de rango 5 min, máx 31.0ºC)"},
      {60, "Dispositivo Cámara: 3 excursiones por encima de 30.0ºC en 60 min (máx 31.0ºC; 15 min fuera de rango)"},
      {120, "Dispositivo Cámara: 4 excursiones por encima de 30.0ºC en 60 min (máx 31.0ºC; 20 min fuera de rango)"},
  };
  EXPECT_EQ(enviados_en, esperados);
}

// The check-ins fall at 0, 60, 1439 and 1440 minutes. The third is a minute short of a day and
// stays silent; the fourth, exactly a day after the first message, sends again.
TEST_F(Alarmas, LowBatteryAtMostOnceADay) {
  bateria(170);
  check_in(22);
  minutos(60);
  check_in(22);
  minutos(22 * 60 + 59);
  check_in(22);
  EXPECT_EQ(textos(), std::vector<std::string>{"Alarma Bateria Baja en Dispositivo Cámara: 1%"});
  minutos(1);
  check_in(22);
  EXPECT_EQ(textos(), std::vector<std::string>{"Alarma Bateria Baja en Dispositivo Cámara: 1%"});
}

TEST_F(Alarmas, TheTimesSurviveARestart) {
  bateria(170);
  check_in(31);
  EXPECT_EQ(textos().size(), 2u);
  reiniciar();
  minutos(10);
  check_in(31.5);
  EXPECT_TRUE(textos().empty());
  minutos(10);
  check_in(20);
  minutos(5);
  check_in(20);
  EXPECT_EQ(textos(), std::vector<std::string>{
                          "Temperatura normalizada en Dispositivo Cámara: 20.0ºC (fuera de rango 20 min, máx 31.5ºC)"});
}

// ---- the clock set back or forward ----

struct CasoReloj {
  std::string nombre;
  std::int64_t salto;  // seconds the wall clock is moved by, 20 min after the first alarm
};

void PrintTo(const CasoReloj& caso, std::ostream* os) { *os << caso.nombre; }

class Reloj : public Alarmas, public testing::WithParamInterface<CasoReloj> {};

// The repeat interval is 60 minutes of the run, whatever is done to the clock
// meanwhile: set back a day, no repeat came for a day; forward, it came at once.
TEST_P(Reloj, TheRepeatIntervalAndTheBatteryDayCountTheRunsTime) {
  bateria(170);
  check_in(31);
  EXPECT_EQ(textos().size(), 2u) << "the temperature and the battery";
  minutos(20);
  reloj->set_wall(reloj->wall_seconds() + GetParam().salto);
  check_in(31);
  EXPECT_TRUE(textos().empty());
  minutos(39);
  check_in(31);
  EXPECT_TRUE(textos().empty());
  minutos(1);
  check_in(31);
  EXPECT_EQ(textos(), std::vector<std::string>{ALTA_31});
  minutos(23 * 60);
  check_in(31);
  EXPECT_EQ(textos(), (std::vector<std::string>{ALTA_31, "Alarma Bateria Baja en Dispositivo Cámara: 1%"}));
}

INSTANTIATE_TEST_SUITE_P(Saltos, Reloj,
                         testing::Values(CasoReloj{"UnDiaAtras", -DIA}, CasoReloj{"CuatroHorasAdelante", 4 * H}),
                         [](const testing::TestParamInfo<CasoReloj>& info) { return info.param.nombre; });

// The clock was set back a day while the program was closed: the times it
// kept lie a day ahead and count as now, so the next repeat is an interval
// away, not a day.
TEST_F(Alarmas, TimesKeptLaterThanNowCountAsNow) {
  check_in(31);
  EXPECT_EQ(textos(), std::vector<std::string>{ALTA_31});
  reiniciar();
  reloj->set_wall(reloj->wall_seconds() - DIA);
  reiniciar();
  check_in(31);
  EXPECT_TRUE(textos().empty());
  minutos(60);
  check_in(31);
  EXPECT_EQ(textos(), std::vector<std::string>{ALTA_31});
}

// ---- a database that refuses writes ----

enum class Fallo { inaccesible, inmutable };

class SinEscritura : public Alarmas, public testing::WithParamInterface<Fallo> {};

// The live alarm goes out although its state cannot be stored; the state is
// stored once the database takes writes again, so a restart repeats nothing.
TEST_P(SinEscritura, AnAlarmDecidedIsSentAndItsStateStoredWhenTheDatabaseReturns) {
  check_in(22);  // the settings and state are read while the database works
  {
    std::optional<test::BdInaccesible> inaccesible;
    std::optional<test::FicheroInmutable> inmutable;
    if (GetParam() == Fallo::inaccesible) {
      inaccesible.emplace(dir / "tarnel.db");
    } else {
      inmutable.emplace(dir / "tarnel.db");
      if (!inmutable->activo()) {
        GTEST_SKIP() << "this file system or user cannot make a file immutable (chattr +i)";
      }
    }
    minutos(5);
    check_in(31);
    EXPECT_EQ(textos(), std::vector<std::string>{ALTA_31});
    minutos(5);
    check_in(31.5);
    EXPECT_TRUE(textos().empty());
    EXPECT_EQ(std::count_if(lineas.begin(), lineas.end(),
                            [](const std::string& l) {
                              return l.rfind("Alarmas: no se pudo guardar el estado de las alarmas: ", 0) == 0;
                            }),
              1);
  }
  minutos(5);
  check_in(31);
  EXPECT_TRUE(textos().empty());
  EXPECT_EQ(std::count(lineas.begin(), lineas.end(),
                       "Alarmas: estado de las alarmas de " + MAC.to_string() + " guardado de nuevo"),
            1);
  reiniciar();
  minutos(10);
  check_in(31);
  EXPECT_TRUE(textos().empty());  // within the repeat interval of the alarm sent without the database
  minutos(10);
  check_in(22);
  minutos(5);
  check_in(22);
  EXPECT_EQ(textos(), std::vector<std::string>{
                          "Temperatura normalizada en Dispositivo Cámara: 22.0ºC (fuera de rango 30 min, máx 31.5ºC)"});
}

INSTANTIATE_TEST_SUITE_P(Fallos, SinEscritura, testing::Values(Fallo::inaccesible, Fallo::inmutable),
                         [](const testing::TestParamInfo<Fallo>& info) {
                           return info.param == Fallo::inaccesible ? std::string("Inaccesible")
                                                                   : std::string("Inmutable");
                         });

TEST_F(Alarmas, SettingsHaveDefaultsAndRefuseWhatIsOutOfRange) {
  EXPECT_EQ(servicio->ajustes(MAC), AjustesAlarma{});
  servicio->guardar_ajustes(MAC, {10, 0, 1.5});
  // A refused change throws and leaves the earlier settings in place, as the check after the
  // restart shows.
  EXPECT_THROW(servicio->guardar_ajustes(MAC, {1441, 0, 1.5}), std::invalid_argument);
  reiniciar();
  EXPECT_EQ(servicio->ajustes(MAC), (AjustesAlarma{10, 0, 1.5}));
}

// ---- excursions of a downloaded history ----

std::vector<double> constante(std::size_t n, double grados) { return std::vector<double>(n, grados); }

// desde + dura must not exceed n, as the values are written without a bounds check.
std::vector<double> con_excursion(std::size_t n, std::size_t desde, std::size_t dura, double grados) {
  auto v = constante(n, 22);
  for (std::size_t i = desde; i < desde + dura; ++i) {
    v[i] = grados;
  }
  return v;
}

TEST_F(Alarmas, AnExcursionBroughtByADownloadIsReportedOnceAtItsEnd) {
  // 75 min beyond from 14:40, back inside at 15:55; the peak is in the middle.
  auto grados = con_excursion(200, 40, 75, 31);
  grados[80] = 33.5;
  // The cut at 64 falls inside the run, which covers positions 40 to 114, so its start comes with
  // one block and its peak and end with the next.
  descargar(0, std::vector(grados.begin(), grados.begin() + 64));
  descargar(64, std::vector(grados.begin() + 64, grados.end()));
  EXPECT_TRUE(textos().empty());
  fin_descarga();
  EXPECT_EQ(textos(), std::vector<std::string>{"Excursión en Dispositivo Cámara: por encima de 30.0ºC desde 17/03/2025 "
                                               "14:40 hasta 17/03/2025 15:55 (1 h 15 min, máx 33.5ºC)"});
  // Neither another end of download, nor a restart, nor later samples within range may report the
  // same excursion again.
  fin_descarga();
  reiniciar();
  descargar(200, constante(10, 22));
  fin_descarga();
  EXPECT_TRUE(textos().empty());
  ASSERT_EQ(servicio->excursiones(MAC).size(), 1u);
}

// Each group of three samples holds one low minute, so the runs start at positions 1, 4, 7, 10,
// 13, 16 and 19. The fifth is the one from 14:13, and the closing line counts the remaining two.
TEST_F(Alarmas, AtMostFivePerDownloadThenOneLineForTheRest) {
  std::vector<double> grados;
  for (int i = 0; i < 7; ++i) {
    for (double g : {22.0, 1.0, 22.0}) {
      grados.push_back(g);
    }
  }
  descargar(0, grados);
  fin_descarga();
  const auto t = textos();
  // Must stop the test on a wrong count, because fixed positions of the list are read below.
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[0],
            "Excursión en Dispositivo Cámara: por debajo de 2.0ºC desde 17/03/2025 14:01 hasta 17/03/2025 "
            "14:02 (1 min, mín 1.0ºC)");
  EXPECT_EQ(t[4].substr(0, t[4].find(" hasta")),
            "Excursión en Dispositivo Cámara: por debajo de 2.0ºC desde 17/03/2025 14:13");
  EXPECT_EQ(t[5], "… y 2 excursiones más en Dispositivo Cámara");
}

// Across two downloads: the first tells it open, the one that brings its end
// (and its peak) tells the end, once.
TEST_F(Alarmas, AnOpenOneIsToldAgainOnceWhenALaterDownloadBringsItsEnd) {
  descargar(0, con_excursion(10, 5, 5, 31));
  reloj->set_wall(T0 + 10 * MIN);
  fin_descarga();
  EXPECT_EQ(textos(), std::vector<std::string>{"Excursión en Dispositivo Cámara: por encima de 30.0ºC desde 17/03/2025 "
                                               "14:05 y continúa (5 min, máx 31.0ºC)"});
  std::vector<double> resto = constante(5, 22);
  resto[0] = 34;  // the peak, at 14:10; back inside at 14:11
  descargar(10, resto);
  fin_descarga();
  EXPECT_EQ(textos(), std::vector<std::string>{"Fin de la excursión en Dispositivo Cámara: por encima de 30.0ºC desde "
                                               "17/03/2025 14:05 hasta 17/03/2025 14:11 (6 min, máx 34.0ºC)"});
  descargar(15, constante(5, 22));
  fin_descarga();
  reiniciar();
  descargar(20, constante(5, 22));
  fin_descarga();
  EXPECT_TRUE(textos().empty());
  const auto e = servicio->excursiones(MAC);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].fin, T0 + 11 * MIN);
}

// A run of diagnostic codes in a downloaded history is told once, as an
// excursion is; one the live sensor alarm told from its start is not.
TEST_F(Alarmas, RunsOfCodesInAHistoryAreToldOnceUnlessTheLiveAlarmToldThem) {
  std::vector<double> grados(60, 22);
  for (std::size_t i = 5; i < 41; ++i) {
    grados[i] = CODIGO;
  }
  descargar(0, grados);
  fin_descarga();
  EXPECT_EQ(textos(), std::vector<std::string>{ERROR_SENSOR + " desde 17/03/2025 14:05 hasta 17/03/2025 14:41 (36 min)"});
  reiniciar();
  descargar(60, constante(5, 22));
  fin_descarga();
  EXPECT_TRUE(textos().empty());

  // Seen live from its first code: the download adds nothing.
  reloj->set_wall(T0 + 70 * MIN);
  en_vivo(32767);
  EXPECT_EQ(textos(), std::vector<std::string>{ERROR_SENSOR});
  std::vector<double> mas(10, CODIGO);
  descargar(68, mas);
  fin_descarga();
  EXPECT_TRUE(textos().empty());
}

TEST_F(Alarmas, ShorterThanTheDelayIsKeptButNotSent) {
  servicio->guardar_ajustes(MAC, {10, 60, 0.5});
  // Nine samples beyond from position 5 put the return at 14, so the run lasts 9 minutes, under
  // the delay of 10.
  descargar(0, con_excursion(60, 5, 9, 31));
  fin_descarga();
  EXPECT_TRUE(textos().empty());
  EXPECT_EQ(servicio->excursiones(MAC).size(), 1u);
}

TEST_F(Alarmas, AnExcursionALiveAlarmCoveredIsNotSentAgain) {
  // Check-ins at 14:20 and 14:50 see it; the download after them brings its samples.
  reloj->set_wall(T0 + 20 * MIN);
  check_in(31);
  reloj->set_wall(T0 + 50 * MIN);
  check_in(20);
  reloj->set_wall(T0 + 55 * MIN);
  check_in(20);
  EXPECT_EQ(textos().size(), 2u);
  descargar(0, con_excursion(60, 15, 30, 31));
  fin_descarga();
  EXPECT_TRUE(textos().empty());
}

// Back after a day away, the first check-in alarms an excursion that began
// long before: the download tells its true start, and the all-clear its whole
// span and extreme, from its first sample.
TEST_F(Alarmas, AnExcursionThatBeganLongBeforeTheLiveAlarmIsToldWithItsTrueStart) {
  reloj->set_wall(T0 + 20 * H);
  check_in(31);
  EXPECT_EQ(textos(), std::vector<std::string>{ALTA_31});
  std::vector<double> registro(20 * 60 + 1, 22);
  for (std::size_t i = 60; i < registro.size(); ++i) {
    registro[i] = i == 600 ? 33 : 31;  // from 15:00, with its peak at 00:00
  }
  descargar(0, registro);
  fin_descarga();
  EXPECT_EQ(textos(), std::vector<std::string>{"Excursión en Dispositivo Cámara: por encima de 30.0ºC desde 17/03/2025 "
                                               "15:00 y continúa (19 h 0 min, máx 33.0ºC)"});
  reloj->run_to(T0 + 20 * H + 10 * MIN);
  check_in(22);
  reloj->run_to(T0 + 20 * H + 15 * MIN);
  check_in(22);
  EXPECT_EQ(textos(), std::vector<std::string>{"Temperatura normalizada en Dispositivo Cámara: 22.0ºC (fuera de rango "
                                               "19 h 10 min, máx 33.0ºC)"});
  // Its end, brought by the next download, was told by the all-clear.
  std::vector<double> fin(15, 22);
  descargar(static_cast<std::int64_t>(registro.size()), fin);
  fin_descarga();
  EXPECT_TRUE(textos().empty());
}

TEST_F(Alarmas, HistoryAlreadyHeldIsNeverReported) {
  // A record downloaded before the alarms looked at it: only what a download brings counts.
  {
    const auto lock = store->bloquear();
    auto d = store->obtener(MAC);
    for (std::int64_t p = 0; p < 20; ++p) {
      // Put straight into the tree without telling the service, so the run at position 5 counts as
      // held before the download. It is still listed among the excursions, but not sent.
      d->datos_tree.agregar_dato(test::muestra(static_cast<std::int32_t>(raw(p == 5 ? 31 : 22)), T0 + p * 60, true), p);
    }
  }
  descargar(20, constante(5, 22));
  fin_descarga();
  EXPECT_TRUE(textos().empty());
  EXPECT_EQ(servicio->excursiones(MAC).size(), 1u);
}

TEST_F(Alarmas, AGapFilledLaterJoinsTheRecordInItsPlace) {
  descargar(0, constante(10, 22));
  descargar(20, constante(10, 22));
  // This block fills the hole between two that are already held. Its run covers positions 12 to 14
  // and ends at 15, so start and end follow the flash order and not the order of arrival.
  descargar(10, con_excursion(10, 2, 3, 31));
  fin_descarga();
  EXPECT_EQ(textos().size(), 1u);
  const auto e = servicio->excursiones(MAC);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].inicio, T0 + 12 * MIN);
  EXPECT_EQ(e[0].fin, T0 + 15 * MIN);
}

// ---- the rules of their time ----

// New settings hold from the moment they are saved: what was recorded before
// keeps the excursions its own rules gave.
TEST_F(Alarmas, NewSettingsHoldFromThenOnAndTheRecordKeepsItsExcursions) {
  reloj->set_wall(T0 + 5 * MIN);
  descargar(0, {22, 31, 29.8, 31, 22});  // one excursion with the 0.5 °C hysteresis
  fin_descarga();
  EXPECT_EQ(textos().size(), 1u);
  reloj->run_to(T0 + 10 * MIN);
  servicio->guardar_ajustes(MAC, {0, 60, 0});
  EXPECT_EQ(servicio->excursiones(MAC).size(), 1u);
  reloj->run_to(T0 + 15 * MIN);
  descargar(10, {22, 31, 29.8, 31, 22});  // recorded after the change: two without hysteresis
  fin_descarga();
  EXPECT_EQ(servicio->excursiones(MAC).size(), 3u);
  // Within the repeat interval of the first message: told together at its end.
  EXPECT_TRUE(textos().empty());
  reloj->run_to(T0 + 65 * MIN);
  check_in(22);
  EXPECT_EQ(textos(), std::vector<std::string>{"Dispositivo Cámara: 2 excursiones por encima de 30.0ºC en 60 min (máx "
                                               "31.0ºC; 2 min fuera de rango)"});
}

void cambiar_umbral_alto(MapaStore& store, double grados) {
  const auto lock = store.bloquear();
  const auto d = store.obtener(MAC);
  d->configuracion.umbral_alarma_temp_alta = raw(grados);
  store.guardar_dispositivo(*d);
}

// Raising the high limit after an alarmed excursion: the next download keeps
// it, and the history holds both limits with their times.
TEST_F(Alarmas, RaisingALimitNeitherRemovesNorRejudgesAReportedExcursion) {
  reloj->set_wall(T0 + 5 * MIN);
  descargar(0, con_excursion(5, 1, 2, 31));
  fin_descarga();
  ASSERT_EQ(textos().size(), 1u);
  reloj->set_wall(T0 + 6 * MIN);
  cambiar_umbral_alto(*store, 32);
  servicio->guardar_ajustes(MAC, servicio->ajustes(MAC));
  reloj->set_wall(T0 + 10 * MIN);
  descargar(5, con_excursion(5, 1, 2, 31));  // 31 °C is inside the new limit
  fin_descarga();
  EXPECT_TRUE(textos().empty());
  const auto e = servicio->excursiones(MAC);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].inicio, T0 + 1 * MIN);
  EXPECT_EQ(e[0].umbral, raw(30));
  const auto reglas = HistorialUmbrales(dir / "tarnel.db").tramos(MAC).todos();
  ASSERT_EQ(reglas.size(), 2u);
  EXPECT_EQ(reglas[0].desde, 0);
  EXPECT_EQ(reglas[0].alta, raw(30));
  EXPECT_EQ(reglas[1].desde, T0 + 6 * MIN);
  EXPECT_EQ(reglas[1].alta, raw(32));
}

// A history downloaded after the limits changed is judged, sample by sample,
// by the limits of its time; the message names the limit it went beyond.
TEST_F(Alarmas, AHistoryDownloadedLateIsJudgedByTheLimitsOfItsTime) {
  reloj->set_wall(T0);
  check_in(22);  // the first limits known: 30 °C
  reloj->set_wall(T0 + 10 * MIN);
  cambiar_umbral_alto(*store, 32);
  check_in(22);
  reloj->set_wall(T0 + 30 * MIN);
  std::vector<double> grados(20, 22);
  grados[3] = 31;   // 14:03, beyond the 30 °C then in force
  grados[15] = 31;  // 14:15, inside the 32 °C then in force
  descargar(0, grados);
  fin_descarga();
  EXPECT_EQ(textos(), std::vector<std::string>{"Excursión en Dispositivo Cámara: por encima de 30.0ºC desde "
                                               "17/03/2025 14:03 hasta 17/03/2025 14:04 (1 min, máx 31.0ºC)"});
  EXPECT_EQ(servicio->excursiones(MAC).size(), 1u);
}

// Judged again over the whole record (a block rewritten), a reported
// excursion may grow but is never removed.
TEST_F(Alarmas, AReportedExcursionIsKeptAndMayGrowWhenTheRecordIsJudgedAgain) {
  descargar(0, {22, 31, 22, 22, 22, 31, 22});
  fin_descarga();
  ASSERT_EQ(textos().size(), 2u);
  descargar(1, {22});  // rewritten: it is no longer there
  descargar(6, {31});  // rewritten: the second one now lasts one minute more
  fin_descarga();
  EXPECT_TRUE(textos().empty());
  const auto e = servicio->excursiones(MAC);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].inicio, T0 + 1 * MIN);
  EXPECT_EQ(e[0].fin, T0 + 2 * MIN);
  EXPECT_EQ(e[1].inicio, T0 + 5 * MIN);
  EXPECT_EQ(e[1].fin, std::nullopt);
}

TEST_F(Alarmas, TheTablesSurviveTheCloseTimeSnapshot) {
  servicio->guardar_ajustes(MAC, {5, 30, 1});
  descargar(0, con_excursion(10, 2, 3, 31));
  // The store is saved here and again inside reiniciar(); settings and excursions must outlast
  // both.
  store->guardar();
  reiniciar();
  EXPECT_EQ(servicio->ajustes(MAC), (AjustesAlarma{5, 30, 1}));
  EXPECT_EQ(servicio->excursiones(MAC).size(), 1u);
}

TEST_F(Alarmas, StatusLinesTellTheRecordAndTheOpenExcursion) {
  {
    const auto lock = store->bloquear();
    store->obtener(MAC)->configuracion.puntero_flash_ext_dato = 12;
  }
  descargar(0, con_excursion(10, 6, 4, 31.5));
  reloj->set_wall(T0 + 70 * MIN);
  const std::string cuatro_min_24h = "Fuera de rango en 24 h: 4 min por encima, 0 min por debajo";
  const std::string cuatro_min_30d = "Fuera de rango en 30 días: 4 min por encima, 0 min por debajo";
  EXPECT_EQ(servicio->lineas_estado(MAC),
            (std::vector<std::string>{"Historial: faltan 2 de 12 muestras", cuatro_min_24h, cuatro_min_30d,
                                      "Excursión en curso: por encima de 30.0ºC desde 17/03/2025 14:06 (1 h 4 min, máx "
                                      "31.5ºC)"}));
  descargar(10, {22, 22});
  EXPECT_EQ(servicio->lineas_estado(MAC),
            (std::vector<std::string>{"Historial: completo (12 muestras)", cuatro_min_24h, cuatro_min_30d}));
  EXPECT_TRUE(servicio->lineas_estado(test::mac_n(9)).empty());
}

// The minutes beyond each limit in the last day and the last thirty, each
// sample judged by the limits of its time.
TEST_F(Alarmas, StatusLinesCountTheMinutesBeyondInTheLastDayAndMonth) {
  reloj->set_wall(T0 + 10 * MIN);
  descargar(0, con_excursion(10, 2, 3, 31));  // three minutes above, two days before the end
  reloj->set_wall(T0 + 2 * DIA);
  check_in(22);
  {
    const auto lock = store->bloquear();
    store->obtener(MAC)->configuracion.umbral_alarma_temp_alta = raw(40);  // too late for those three
  }
  reloj->set_wall(T0 + 2 * DIA + 5 * MIN);
  check_in(22);
  descargar(2880, con_excursion(10, 2, 2, 1));  // two minutes below, just now
  reloj->set_wall(T0 + 2 * DIA + 15 * MIN);
  const auto lineas = servicio->lineas_estado(MAC);
  ASSERT_GE(lineas.size(), 3u);
  EXPECT_EQ(lineas[1], "Fuera de rango en 24 h: 0 min por encima, 2 min por debajo");
  EXPECT_EQ(lineas[2], "Fuera de rango en 30 días: 3 min por encima, 2 min por debajo");
}

TEST_F(Alarmas, AnErasedLoggerStartsANewRecord) {
  descargar(0, con_excursion(10, 2, 3, 31));
  // After this call the excursions derived from the download are no longer listed.
  servicio->olvidar(MAC);
  EXPECT_TRUE(servicio->excursiones(MAC).empty());
}

}  // namespace
}  // namespace tarnel

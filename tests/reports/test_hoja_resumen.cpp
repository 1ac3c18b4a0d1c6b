// The "Resumen" sheet read back from the written workbook: its heading, the
// month rows and the excursion rows, judged by the limits of each sample's
// time, with each sample's time covered as the record shows it.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <string>
#include <vector>

#include "LectorXlsx.h"
#include "muestras_prueba.h"
#include "reports/excel_export.h"
#include "support/TempDir.h"

namespace tarnel {
namespace {

using test::dispositivo_prueba;
using test::hora_local;
using test::LectorXlsx;

constexpr std::int64_t MIN = 60;
// 03/03/2025 10:00:00 and 01/04/2025 10:00:00 in Madrid.
constexpr std::int64_t D3 = 1740992400;
constexpr std::int64_t A1 = 1743494400;
constexpr std::int32_t CODIGO = 32767;

// The number a cell holds, read as written whatever the C locale.
double numero(const std::string& texto) {
  // A text that is not a number leaves the 0 in place, so an empty cell reads as 0 and not as an
  // error.
  double valor = 0;
  std::from_chars(texto.data(), texto.data() + texto.size(), valor);
  return valor;
}

// Degrees to the raw unit of 1/128 °C: 22 becomes 2816 and -1 becomes -128. The cast cuts toward
// zero, which loses nothing for the whole degrees used here.
std::int32_t c(double grados) { return static_cast<std::int32_t>(grados * 128); }

std::string col(std::size_t i) { return std::string(1, static_cast<char>('A' + i)); }

// Excel's serial date-time of a local wall time "dd/mm/aaaa HH:MM:SS".
double serie_excel(const std::string& local) {
  std::tm tm{};
  tm.tm_mday = std::stoi(local.substr(0, 2));
  tm.tm_mon = std::stoi(local.substr(3, 2)) - 1;
  tm.tm_year = std::stoi(local.substr(6, 4)) - 1900;
  tm.tm_hour = std::stoi(local.substr(11, 2));
  tm.tm_min = std::stoi(local.substr(14, 2));
  tm.tm_sec = std::stoi(local.substr(17, 2));
  return static_cast<double>(timegm(&tm)) / 86400.0 + 25569.0;
}

// Reads one workbook's "Resumen" by row, 1-based as a spreadsheet shows it.
class Resumen {
 public:
  explicit Resumen(const std::filesystem::path& ruta) : x_(ruta) {}
  std::string operator()(const std::string& celda) const { return x_.valor("Resumen", celda); }
  std::vector<std::string> fila(int n, std::size_t columnas) const {
    std::vector<std::string> v;
    for (std::size_t i = 0; i < columnas; ++i) {
      v.push_back(x_.valor("Resumen", col(i) + std::to_string(n)));
    }
    return v;
  }
  std::string formato(const std::string& celda) const {
    return x_.estilo(x_.celda("Resumen", celda)->estilo).formato_numero;
  }
  const LectorXlsx& lector() const { return x_; }

 private:
  LectorXlsx x_;
};

// Thresholds 30 °C and 0 °C (the defaults). March: 22, 22, 31, 32, 29, then 22 for
// five minutes: one high excursion 10:02–10:04, two minutes above. April: −1, 5, 5:
// one low excursion of one minute. Position 0 is the start-up record, never exported.
Dispositivo dispositivo_con_excursiones(std::int64_t tipo, std::optional<std::int32_t> humedad = std::nullopt) {
  const std::vector<double> marzo = {22, 22, 31, 32, 29, 22, 22, 22, 22, 22};
  Dispositivo d = dispositivo_prueba(tipo, false, {{0, c(22), D3 - 10 * MIN, true, humedad}});
  // The position runs on through both loops, so March takes 1 to 10 and April 11 to 13, while each
  // month restarts its own clock at one sample per minute.
  std::int64_t p = 1;
  for (std::size_t i = 0; i < marzo.size(); ++i, ++p) {
    d.datos_tree.colocar_cargado(
        p, test::dato_prueba({p, c(marzo[i]), D3 + static_cast<std::int64_t>(i) * MIN, true, humedad}));
  }
  const std::vector<double> abril = {-1, 5, 5};
  for (std::size_t i = 0; i < abril.size(); ++i, ++p) {
    // Humidity rises by one point per sample in April only: 5000, 5100 and 5200 give 50, 51 and 52
    // %. Without a humidity argument the samples carry none.
    d.datos_tree.colocar_cargado(
        p, test::dato_prueba({p, c(abril[i]), A1 + static_cast<std::int64_t>(i) * MIN, true,
                              humedad ? std::optional(*humedad + static_cast<std::int32_t>(i) * 100) : std::nullopt}));
  }
  return d;
}

// A device whose samples, one per `paso` from `desde`, follow `grados`
// (CODIGO for a diagnostic code), from position 1; those of `faltan` (indices)
// were never downloaded.
Dispositivo registro(std::int64_t desde, std::int64_t paso, const std::vector<double>& grados,
                     const std::vector<std::size_t>& faltan = {}) {
  Dispositivo d = dispositivo_prueba(TIPO_DISPOSITIVO_TEMPERATURA, false, {{0, c(22), desde - paso}});
  for (std::size_t i = 0; i < grados.size(); ++i) {
    if (std::find(faltan.begin(), faltan.end(), i) != faltan.end()) {
      continue;
    }
    const auto p = static_cast<std::int64_t>(i) + 1;
    const std::int32_t t = grados[i] == CODIGO ? CODIGO : c(grados[i]);
    d.datos_tree.colocar_cargado(p, test::dato_prueba({p, t, desde + static_cast<std::int64_t>(i) * paso}));
  }
  return d;
}

const std::vector<std::string> CABECERA_MES = {"Mes",
                                               "Muestras",
                                               "Mín",
                                               "Máx",
                                               "Media",
                                               "TCM",
                                               "Minutos por encima",
                                               "Minutos por debajo",
                                               "Excursiones",
                                               "Posiciones que faltan",
                                               "Errores de sensor",
                                               "Umbrales (alto / bajo)"};
const std::vector<std::string> CABECERA_EXCURSIONES = {"Inicio",
                                                       "Fin",
                                                       "Duración (min)",
                                                       "Tipo",
                                                       "Extremo",
                                                       "Umbral",
                                                       "Minutos sin muestras",
                                                       "Errores de sensor",
                                                       "Nota",
                                                       "Nº",
                                                       "Reconocimiento"};
const std::string DEFECTO = "30.0ºC / 0.0ºC (histéresis 0.5ºC)";

TEST(HojaResumen, AHeadingThenOneRowPerMonthAndTheYearsExcursions) {
  test::TempDir dir;
  Dispositivo d = dispositivo_con_excursiones(TIPO_DISPOSITIVO_TEMPERATURA);
  const auto rutas = exportar_excel(d, dir.path());
  ASSERT_EQ(rutas.size(), 1u);
  const Resumen r(rutas[0]);
  ASSERT_EQ(r.lector().hojas(), (std::vector<std::string>{"Mes03", "Mes04", "Resumen"}));
  EXPECT_EQ(r("A1"), "Resumen de Camara 1 (250317100001)");
  EXPECT_EQ(r("A2").rfind("Generado el ", 0), 0u);
  EXPECT_EQ(r("A2").substr(r("A2").size() - 17), " con Tarnel 2.3.1");
  EXPECT_EQ(r.fila(4, CABECERA_MES.size()), CABECERA_MES);
  EXPECT_EQ(r.fila(5, 12), (std::vector<std::string>{"Mes03", "10", "22", "32", "24.6", r("F5"), "2", "0", "1", "0",
                                                     "0", DEFECTO}));
  EXPECT_NEAR(numero(r("F5")), 25.546819, 1e-5);
  EXPECT_EQ(r.fila(6, 12),
            (std::vector<std::string>{"Mes04", "3", "-1", "5", "3", r("F6"), "0", "1", "1", "0", "0", DEFECTO}));
  EXPECT_NEAR(numero(r("F6")), 3.450195, 1e-5);
  EXPECT_EQ(r.formato("F5"), "0.00");

  EXPECT_EQ(r.fila(8, CABECERA_EXCURSIONES.size()), CABECERA_EXCURSIONES);
  EXPECT_NEAR(numero(r("A9")), serie_excel("03/03/2025 10:02:00"), 1e-7);
  EXPECT_NEAR(numero(r("B9")), serie_excel("03/03/2025 10:04:00"), 1e-7);
  EXPECT_EQ(r.formato("A9"), "dd/mm/yyyy hh:mm:ss");
  EXPECT_EQ(r("I9"), "");
  EXPECT_EQ((std::vector<std::string>{r("C9"), r("D9"), r("E9"), r("F9"), r("G9"), r("H9")}),
            (std::vector<std::string>{"2", "alta", "32", "30", "0", "0"}));
  EXPECT_NEAR(numero(r("A10")), serie_excel("01/04/2025 10:00:00"), 1e-7);
  EXPECT_EQ((std::vector<std::string>{r("C10"), r("D10"), r("E10"), r("F10")}),
            (std::vector<std::string>{"1", "baja", "-1", "0"}));
  EXPECT_EQ(r("A11"), "");
}

TEST(HojaResumen, ATemperatureAndHumidityLoggerAddsTheHumidityColumns) {
  test::TempDir dir;
  Dispositivo d = dispositivo_con_excursiones(TIPO_DISPOSITIVO_TEMP_HUM, 5000);
  const Resumen r(exportar_excel(d, dir.path()).at(0));
  EXPECT_EQ((std::vector<std::string>{r("J4"), r("K4"), r("L4"), r("M4"), r("N4"), r("O4")}),
            (std::vector<std::string>{"HR Mín", "HR Máx", "HR Media", "Posiciones que faltan", "Errores de sensor",
                                      "Umbrales (alto / bajo)"}));
  EXPECT_EQ(r("J5"), "50");
  EXPECT_EQ(r("J6"), "50");
  EXPECT_EQ(r("K6"), "52");
  EXPECT_EQ(r("L6"), "51");
  EXPECT_EQ(r("O6"), DEFECTO);
}

TEST(HojaResumen, AnExcursionStillOpenAtTheEndIsSaidToGoOn) {
  test::TempDir dir;
  Dispositivo d =
      dispositivo_prueba(TIPO_DISPOSITIVO_TEMPERATURA, false,
                         {{0, c(22), D3 - MIN}, {1, c(22), D3}, {2, c(22), D3 + MIN}, {3, c(35), D3 + 2 * MIN},
                          {4, c(36), D3 + 3 * MIN}});
  const Resumen r(exportar_excel(d, dir.path()).at(0));
  EXPECT_NEAR(numero(r("A8")), serie_excel("03/03/2025 10:02:00"), 1e-7);
  EXPECT_EQ(r("B8"), "en curso");
  EXPECT_EQ(r("C8"), "1");  // to the last sample
  EXPECT_EQ(r("D8"), "alta");
  EXPECT_EQ(r("E8"), "36");
}

// The audit record's heads at the export, below the year's excursions, as
// the log writes them: what an inspector types into tarnel-exportar --cabeza.
TEST(HojaResumen, TheRecordsHeadsComeLast) {
  test::TempDir dir;
  Dispositivo d =
      dispositivo_prueba(TIPO_DISPOSITIVO_TEMPERATURA, false,
                         {{0, c(22), D3 - MIN}, {1, c(22), D3}, {2, c(22), D3 + MIN}, {3, c(35), D3 + 2 * MIN}});
  const std::vector<std::string> cabezas = {"Cabeza de la cadena | auditoria=0123456789ab | dispositivos=ba9876543210",
                                            "Sello 12 del 03/03/2025 11:00:00, firmado"};
  const Resumen r(exportar_excel(d, dir.path(), false, false, nullptr, {}, {}, cabezas).at(0));
  EXPECT_EQ(r("B8"), "en curso");
  EXPECT_EQ(r("A9"), "");
  EXPECT_EQ(r("A10"), cabezas[0]);
  EXPECT_EQ(r("A11"), cabezas[1]);
}

// ---- the limits of each sample's time ----

TEST(HojaResumen, EachSampleIsJudgedByTheLimitsInForceWhenItWasRecorded) {
  // The high limit was 20 °C until 10:05 and 30 °C (the device's now) after:
  // March's first five samples were beyond it, and they are one excursion.
  test::TempDir dir;
  Dispositivo d = dispositivo_con_excursiones(TIPO_DISPOSITIVO_TEMPERATURA);
  const TramosUmbrales reglas({{0, c(20), c(0), {}}, {D3 + 5 * MIN, c(30), c(0), {}}});
  const Resumen r(exportar_excel(d, dir.path(), false, false, nullptr, {}, {}, {}, reglas).at(0));
  EXPECT_EQ(r("G5"), "5");
  EXPECT_EQ(r("I5"), "1");
  EXPECT_NEAR(numero(r("A9")), serie_excel("03/03/2025 10:00:00"), 1e-7);
  EXPECT_NEAR(numero(r("B9")), serie_excel("03/03/2025 10:05:00"), 1e-7);
  EXPECT_EQ(r("E9"), "32");
  EXPECT_EQ(r("F9"), "20");
}

// The high limit raised from 30 to 32 °C on 15/03 at 12:00: 31 °C before it
// is beyond, after it inside; the month names both limits with the change.
TEST(HojaResumen, SamplesAreJudgedByTheLimitsOfTheirTimeAndTheMonthSaysWhichHeld) {
  test::TempDir dir;
  std::vector<double> grados(20, 22);
  grados[2] = 31;   // 15/03 10:02
  grados[12] = 31;  // 15/03 12:02
  const std::int64_t desde = hora_local("15/03/2025 10:00:00");
  Dispositivo d = registro(desde, MIN, std::vector<double>(grados.begin(), grados.begin() + 10));
  for (std::size_t i = 10; i < grados.size(); ++i) {
    const auto p = static_cast<std::int64_t>(i) + 1;
    d.datos_tree.colocar_cargado(
        p, test::dato_prueba({p, c(grados[i]), hora_local("15/03/2025 12:00:00") + static_cast<std::int64_t>(i - 10) * MIN}));
  }
  const AjustesAlarma ajustes;
  const TramosUmbrales historial({{0, c(30), 0, ajustes}, {hora_local("15/03/2025 12:00:00"), c(32), 0, ajustes}});
  const Resumen r(exportar_excel(d, dir.path(), false, false, nullptr, {}, ajustes, {}, historial).at(0));
  EXPECT_EQ(r("G5"), "1");
  EXPECT_EQ(r("I5"), "1");
  EXPECT_EQ(r("L5"), DEFECTO + "; desde 15/03/2025 12:00: 32.0ºC / 0.0ºC (histéresis 0.5ºC)");
  EXPECT_EQ(r("F8"), "30");
  EXPECT_EQ(r("A9"), "");
  // What the limits were before the change: the same month, the same figures.
}

// Each sample covers the time to the next one within twice the usual interval
// around it: 1 min in January, 15 min in February.
TEST(HojaResumen, MinutesBeyondFollowTheLocalIntervalWhenItChanges) {
  test::TempDir dir;
  std::vector<double> enero(600, 22);
  for (std::size_t i = 100; i < 130; ++i) {
    enero[i] = 31;  // 30 min
  }
  Dispositivo d = registro(hora_local("10/01/2025 08:00:00"), MIN, enero);
  const std::int64_t febrero = hora_local("10/02/2025 08:00:00");
  for (std::int64_t i = 0; i < 40; ++i) {
    const std::int64_t p = 601 + i;
    d.datos_tree.colocar_cargado(p, test::dato_prueba({p, c(i >= 10 && i < 18 ? 31 : 22), febrero + i * 15 * MIN}));
  }
  const Resumen r(exportar_excel(d, dir.path()).at(0));
  EXPECT_EQ(r("A5"), "Mes01");
  EXPECT_EQ(r("G5"), "30");
  EXPECT_EQ(r("A6"), "Mes02");
  EXPECT_EQ(r("G6"), "120");  // eight samples of 15 min, as the listed excursion lasts
  EXPECT_EQ(r("C10"), "120");
}

// New Year in the middle of an excursion: both workbooks list it, each
// counts the minutes that fall in it, and December keeps its last sample's five.
TEST(HojaResumen, AnExcursionAcrossNewYearIsInBothWorkbooksWithItsMinutesInEach) {
  test::TempDir dir;
  std::vector<double> grados(72, 22);  // every 5 min from 31/12/2025 21:00 to 01/01/2026 02:55
  for (std::size_t i = 24; i < 60; ++i) {
    grados[i] = 31;  // 23:00 to 02:00
  }
  Dispositivo d = registro(hora_local("31/12/2025 21:00:00"), 5 * MIN, grados);
  const auto rutas = exportar_excel(d, dir.path());
  ASSERT_EQ(rutas.size(), 2u);
  const Resumen r2025(rutas[0]);
  const Resumen r2026(rutas[1]);
  EXPECT_EQ(r2025("A5"), "Mes12");
  EXPECT_EQ(r2025("G5"), "60");
  EXPECT_EQ(r2025("I5"), "1");
  EXPECT_EQ(r2025("C8"), "180");
  EXPECT_EQ(r2025("I8"), "continúa en 2026");
  EXPECT_EQ(r2026("A5"), "Mes01");
  EXPECT_EQ(r2026("G5"), "120");
  EXPECT_EQ(r2026("I5"), "0");  // it began in December
  EXPECT_NEAR(numero(r2026("A8")), serie_excel("31/12/2025 23:00:00"), 1e-7);
  EXPECT_EQ(r2026("I8"), "desde 2025");
}

// ---- what the record says ----

// Statistics from the exact reading, not from the displayed hundredths.
TEST(HojaResumen, StatisticsUseTheExactReading) {
  test::TempDir dir;
  Dispositivo d = dispositivo_prueba(TIPO_DISPOSITIVO_TEMP_HUM, false,
                                     {{0, 2817, D3 - MIN, true, 4567}, {1, 2817, D3, true, 4567},
                                      {2, 2819, D3 + MIN, true, 4569}});
  const Resumen r(exportar_excel(d, dir.path()).at(0));
  EXPECT_EQ(numero(r("C5")), 2817 / 128.0);  // 22.0078125, shown as 22.00
  EXPECT_EQ(numero(r("D5")), 2819 / 128.0);
  EXPECT_EQ(numero(r("E5")), (2817 + 2819) / 256.0);
  EXPECT_EQ(numero(r("J5")), 45.67);
}

// An excursion that begins inside the hour the end of summer time repeats
// (26/10/2025, 02:00–02:59 twice) says which 02:30 it was.
TEST(HojaResumen, ATimeInTheRepeatedHourCarriesItsOffset) {
  test::TempDir dir;
  const std::int64_t primera_0230 = 1761438600;  // 00:30 UTC: 02:30 CEST
  std::vector<double> grados(12, 22);
  grados[3] = 31;
  grados[4] = 31;
  Dispositivo d = registro(primera_0230 - 3 * 10 * MIN, 10 * MIN, grados);
  const Resumen r(exportar_excel(d, dir.path()).at(0));
  EXPECT_EQ(r("I8"), "inicio 02:30 (+02:00); fin 02:50 (+02:00)");
  EXPECT_EQ(r("C8"), "20");
}

// Each excursion row says what the record does not show inside it: the time
// without samples and the diagnostic codes; each month its missing positions.
TEST(HojaResumen, WhatTheRecordDoesNotKnowIsSaid) {
  test::TempDir dir;
  std::vector<double> grados(40, 22);
  for (std::size_t i = 10; i < 30; ++i) {
    grados[i] = 31;
  }
  grados[15] = CODIGO;
  grados[16] = CODIGO;
  // Positions 21 to 30 were never downloaded: the sample before them covers
  // two minutes of the eleven to the next one.
  std::vector<std::size_t> faltan;
  for (std::size_t i = 20; i < 30; ++i) {
    faltan.push_back(i);
  }
  Dispositivo d = registro(D3, MIN, grados, faltan);
  const Resumen r(exportar_excel(d, dir.path()).at(0));
  EXPECT_EQ(r("J5"), "10");  // positions missing
  EXPECT_EQ(r("K5"), "2");   // diagnostic codes
  EXPECT_EQ(r("C8"), "20");
  EXPECT_EQ(r("G8"), "9");
  EXPECT_EQ(r("H8"), "2");
}

// ---- who answered for each excursion ----

ExcursionNumerada numerada(std::int64_t numero, ClaseExcursion clase, std::int64_t inicio, std::int64_t fin,
                           std::optional<Reconocimiento> reconocimiento = std::nullopt) {
  ExcursionNumerada n;
  n.numero = numero;
  n.clase = clase;
  n.registro = TramoExcursion{inicio, fin, 0};
  n.reconocimiento = std::move(reconocimiento);
  return n;
}

// The program numbers an excursion as the check-ins or the record saw it:
// the listing's row takes the number and acknowledgement of the one of its
// side that starts with it, or else overlaps it.
TEST(HojaResumen, EachExcursionCarriesItsNumberAndWhoAcknowledgedIt) {
  test::TempDir dir;
  Dispositivo d = dispositivo_con_excursiones(TIPO_DISPOSITIVO_TEMPERATURA);
  const Reconocimiento ana{D3 + 20 * MIN, "Ana Pérez", "Puerta de la cámara cerrada", OrigenReconocimiento::ventana,
                           "ana"};
  const Reconocimiento luis{A1 + 5 * MIN, "Luis", "Otra", OrigenReconocimiento::telegram, "77"};
  const std::vector<ExcursionNumerada> numeradas = {
      // A run of codes and a low excursion at the high one's time are not it.
      numerada(3, ClaseExcursion::sensor, D3 + 2 * MIN, D3 + 4 * MIN, luis),
      numerada(4, ClaseExcursion::baja, D3 + 2 * MIN, D3 + 4 * MIN, luis),
      // Seen by the check-ins a minute before the record's start, and acknowledged.
      numerada(5, ClaseExcursion::alta, D3 + MIN, D3 + 3 * MIN, ana),
      // Two of April's side: one ended before it began, and one the check-ins saw begin inside it.
      numerada(6, ClaseExcursion::baja, A1 - 10 * MIN, A1 - 5 * MIN, luis),
      numerada(7, ClaseExcursion::baja, A1 + 30, A1 + MIN),
  };
  const Resumen r(exportar_excel(d, dir.path(), false, false, nullptr, {}, {}, {}, {}, numeradas).at(0));
  EXPECT_EQ(r.fila(8, CABECERA_EXCURSIONES.size()), CABECERA_EXCURSIONES);
  EXPECT_EQ((std::vector<std::string>{r("D9"), r("J9"), r("K9")}),
            (std::vector<std::string>{"alta", "5",
                                      "Reconocida por Ana Pérez el 03/03/2025 10:20: Puerta de la cámara cerrada"}));
  EXPECT_EQ((std::vector<std::string>{r("D10"), r("J10"), r("K10")}),
            (std::vector<std::string>{"baja", "7", "Sin reconocer"}));

  // Without the program's numbers (a record exported on its own) none has a number or was acknowledged.
  const test::TempDir otro;
  const Resumen sin(exportar_excel(d, otro.path()).at(0));
  EXPECT_EQ((std::vector<std::string>{sin("J9"), sin("K9"), sin("J10"), sin("K10")}),
            (std::vector<std::string>{"", "Sin reconocer", "", "Sin reconocer"}));
}

}  // namespace
}  // namespace tarnel

#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <vector>

#include "LectorXlsx.h"
#include "muestras_prueba.h"
#include "reports/excel_export.h"
#include "support/TempDir.h"

namespace tarnel {
namespace {

using test::dispositivo_prueba;
using test::LectorXlsx;

constexpr std::int64_t MIN = 60;
// 03/03/2025 10:00:00 and 01/04/2025 10:00:00 in Madrid.
constexpr std::int64_t D3 = 1740992400;
constexpr std::int64_t A1 = 1743494400;

// The number a cell holds, read as written whatever the C locale.
double numero(const std::string& texto) {
  double valor = 0;
  std::from_chars(texto.data(), texto.data() + texto.size(), valor);
  return valor;
}

std::int32_t c(double grados) { return static_cast<std::int32_t>(grados * 128); }

// Thresholds 30 °C and 0 °C (the defaults). March: 22, 22, 31, 32, 29, then 22 for
// five minutes: one high excursion 10:02–10:04, two minutes above. April: −1, 5, 5:
// one low excursion of one minute. Position 0 is the start-up record, never exported.
Dispositivo dispositivo_con_excursiones(std::int64_t tipo, std::optional<std::int32_t> humedad = std::nullopt) {
  const std::vector<double> marzo = {22, 22, 31, 32, 29, 22, 22, 22, 22, 22};
  Dispositivo d = dispositivo_prueba(tipo, false, {{0, c(22), D3 - 10 * MIN, true, humedad}});
  std::int64_t p = 1;
  for (std::size_t i = 0; i < marzo.size(); ++i, ++p) {
    d.datos_tree.colocar_cargado(
        p, test::dato_prueba({p, c(marzo[i]), D3 + static_cast<std::int64_t>(i) * MIN, true, humedad}));
  }
  const std::vector<double> abril = {-1, 5, 5};
  for (std::size_t i = 0; i < abril.size(); ++i, ++p) {
    d.datos_tree.colocar_cargado(
        p, test::dato_prueba({p, c(abril[i]), A1 + static_cast<std::int64_t>(i) * MIN, true,
                              humedad ? std::optional(*humedad + static_cast<std::int32_t>(i) * 100) : std::nullopt}));
  }
  return d;
}

TEST(HojaResumen, FollowsTheMonthSheetsWithOneRowPerMonthAndTheYearsExcursions) {
  test::TempDir dir;
  Dispositivo d = dispositivo_con_excursiones(TIPO_DISPOSITIVO_TEMPERATURA);
  const auto rutas = exportar_excel(d, dir.path());
  ASSERT_EQ(rutas.size(), 1u);
  const LectorXlsx x(rutas[0]);
  ASSERT_EQ(x.hojas(), (std::vector<std::string>{"Mes03", "Mes04", "Resumen"}));

  const std::vector<std::string> cabecera = {
      "Mes", "Muestras", "Mín", "Máx", "Media", "TCM", "Minutos por encima", "Minutos por debajo", "Excursiones"};
  for (std::size_t i = 0; i < cabecera.size(); ++i) {
    EXPECT_EQ(x.valor("Resumen", std::string(1, static_cast<char>('A' + i)) + "1"), cabecera[i]);
  }
  EXPECT_EQ(x.valor("Resumen", "J1"), "");  // no humidity columns
  struct Fila {
    std::string mes, muestras, minima, maxima, media;
    double tcm;
    std::string encima, debajo, excursiones;
  };
  const std::vector<Fila> filas = {{"Mes03", "10", "22", "32", "24.6", 25.546819, "2", "0", "1"},
                                   {"Mes04", "3", "-1", "5", "3", 3.450195, "0", "1", "1"}};
  for (std::size_t i = 0; i < filas.size(); ++i) {
    const std::string n = std::to_string(i + 2);
    const Fila& f = filas[i];
    EXPECT_EQ(x.valor("Resumen", "A" + n), f.mes);
    EXPECT_EQ(x.valor("Resumen", "B" + n), f.muestras);
    EXPECT_EQ(x.valor("Resumen", "C" + n), f.minima);
    EXPECT_EQ(x.valor("Resumen", "D" + n), f.maxima);
    EXPECT_EQ(x.valor("Resumen", "E" + n), f.media);
    EXPECT_NEAR(numero(x.valor("Resumen", "F" + n)), f.tcm, 1e-5);
    EXPECT_EQ(x.valor("Resumen", "G" + n), f.encima);
    EXPECT_EQ(x.valor("Resumen", "H" + n), f.debajo);
    EXPECT_EQ(x.valor("Resumen", "I" + n), f.excursiones);
  }
  EXPECT_EQ(x.estilo(x.celda("Resumen", "F2")->estilo).formato_numero, "0.00");

  const std::vector<std::vector<std::string>> lista = {
      {"Inicio", "Fin", "Duración (min)", "Tipo", "Extremo"},
      {"03/03/2025 10:02:00", "03/03/2025 10:04:00", "2", "alta", "32"},
      {"01/04/2025 10:00:00", "01/04/2025 10:01:00", "1", "baja", "-1"}};
  for (std::size_t r = 0; r < lista.size(); ++r) {
    for (std::size_t col = 0; col < lista[r].size(); ++col) {
      const std::string celda = std::string(1, static_cast<char>('A' + col)) + std::to_string(r + 5);
      EXPECT_EQ(x.valor("Resumen", celda), lista[r][col]) << celda;
    }
  }
  EXPECT_EQ(x.valor("Resumen", "A8"), "");
}

TEST(HojaResumen, ATemperatureAndHumidityLoggerAddsTheHumidityColumns) {
  test::TempDir dir;
  Dispositivo d = dispositivo_con_excursiones(TIPO_DISPOSITIVO_TEMP_HUM, 5000);
  const LectorXlsx x(exportar_excel(d, dir.path()).at(0));
  EXPECT_EQ(x.valor("Resumen", "J1"), "HR Mín");
  EXPECT_EQ(x.valor("Resumen", "K1"), "HR Máx");
  EXPECT_EQ(x.valor("Resumen", "L1"), "HR Media");
  EXPECT_EQ(x.valor("Resumen", "J2"), "50");
  EXPECT_EQ(x.valor("Resumen", "J3"), "50");
  EXPECT_EQ(x.valor("Resumen", "K3"), "52");
  EXPECT_EQ(x.valor("Resumen", "L3"), "51");
}

TEST(HojaResumen, AnExcursionStillOpenAtTheEndHasNoEnd) {
  test::TempDir dir;
  Dispositivo d =
      dispositivo_prueba(TIPO_DISPOSITIVO_TEMPERATURA, false,
                         {{0, c(22), D3 - MIN}, {1, c(22), D3}, {2, c(22), D3 + MIN}, {3, c(35), D3 + 2 * MIN}});
  const LectorXlsx x(exportar_excel(d, dir.path()).at(0));
  EXPECT_EQ(x.valor("Resumen", "A5"), "03/03/2025 10:02:00");
  EXPECT_EQ(x.valor("Resumen", "B5"), "");
  EXPECT_EQ(x.valor("Resumen", "C5"), "");
  EXPECT_EQ(x.valor("Resumen", "D5"), "alta");
  EXPECT_EQ(x.valor("Resumen", "E5"), "35");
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
  const LectorXlsx x(exportar_excel(d, dir.path(), false, false, nullptr, {}, {}, cabezas).at(0));
  EXPECT_EQ(x.valor("Resumen", "A5"), "03/03/2025 10:02:00");
  EXPECT_EQ(x.valor("Resumen", "A6"), "");
  EXPECT_EQ(x.valor("Resumen", "A7"), cabezas[0]);
  EXPECT_EQ(x.valor("Resumen", "A8"), cabezas[1]);
}

TEST(HojaResumen, EachSampleIsJudgedByTheLimitsInForceWhenItWasRecorded) {
  // The high limit was 20 °C until 10:05 and 30 °C (the device's now) after:
  // March's first five samples were beyond it, and they are one excursion.
  test::TempDir dir;
  Dispositivo d = dispositivo_con_excursiones(TIPO_DISPOSITIVO_TEMPERATURA);
  const TramosUmbrales reglas({{0, c(20), c(0), {}}, {D3 + 5 * MIN, c(30), c(0), {}}});
  const LectorXlsx x(exportar_excel(d, dir.path(), false, false, nullptr, {}, {}, {}, reglas).at(0));
  EXPECT_EQ(x.valor("Resumen", "G2"), "5");
  EXPECT_EQ(x.valor("Resumen", "I2"), "1");
  EXPECT_EQ(x.valor("Resumen", "A6"), "03/03/2025 10:00:00");
  EXPECT_EQ(x.valor("Resumen", "B6"), "03/03/2025 10:05:00");
  EXPECT_EQ(x.valor("Resumen", "E6"), "32");
}

}  // namespace
}  // namespace tarnel

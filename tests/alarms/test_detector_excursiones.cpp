/*
 * Checks that runs of temperatures beyond a high or low threshold are found with the right start,
 * end and extreme. Rows of a table give temperatures and expected runs by sample index; helpers
 * turn both into the same times and raw units, so that whole vectors can be compared. Two
 * parameterised tests share the table: one runs the detector over the record in one go, the other
 * splits the record at each possible place and passes on the open run. Separate tests cover single
 * added samples, stored samples without a usable time, and the alarm settings.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "alarms/AjustesAlarma.h"
#include "alarms/DetectorExcursiones.h"
#include "foundations/constants.h"
#include "model/Configuracion.h"
#include "support/muestras.h"

namespace tarnel {
namespace {

constexpr std::int64_t T0 = 1'750'000'000;
constexpr std::int64_t PASO = 60;
// Stands for a sensor diagnostic code in a table row.
constexpr double CODIGO = 1e9;

// Raw units are 1/128 °C and the cast drops the fraction: 31 gives 3968, 29.9 gives 3827 (from
// 3827.2). Comparing doubles with == works here because CODIGO comes through the table unchanged,
// not calculated.
std::int64_t raw(double grados) {
  return grados == CODIGO ? TEMPERATURA_ERROR_SENSOR_MAX : static_cast<std::int64_t>(grados * 128.0);
}

std::vector<MuestraTemperatura> serie(const std::vector<double>& grados) {
  std::vector<MuestraTemperatura> s;
  for (std::size_t i = 0; i < grados.size(); ++i) {
    s.push_back({T0 + static_cast<std::int64_t>(i) * PASO, raw(grados[i])});
  }
  return s;
}

// Positions instead of times: como_excursion() turns index i into T0 + i * 60. An empty fin means
// the run is still open after the last sample.
struct Esperada {
  TipoExcursion tipo;
  int inicio;              // index of the first sample beyond
  std::optional<int> fin;  // index of the sample back inside
  double extremo;
};

struct Caso {
  std::string nombre;
  double histeresis;
  std::vector<double> grados;
  std::vector<Esperada> esperadas;
};

void PrintTo(const Caso& caso, std::ostream* os) { *os << caso.nombre; }

// Thresholds 30 °C high and 2 °C low.
UmbralesExcursion umbrales(double histeresis) {
  AjustesAlarma ajustes;
  ajustes.histeresis_c = histeresis;
  Configuracion c;
  c.umbral_alarma_temp_alta = raw(30.0);
  c.umbral_alarma_temp_baja = raw(2.0);
  return UmbralesExcursion::de(c, ajustes);
}

Excursion como_excursion(const Esperada& e) {
  Excursion x;
  x.tipo = e.tipo;
  x.inicio = T0 + e.inicio * PASO;
  if (e.fin) {
    x.fin = T0 + *e.fin * PASO;
  }
  x.extremo = raw(e.extremo);
  // Repeats the thresholds set in umbrales(), so the two must change together.
  x.umbral = raw(e.tipo == TipoExcursion::alta ? 30.0 : 2.0);
  return x;
}

using enum TipoExcursion;

const std::vector<Caso> CASOS = {
    {"AllInside", 0.5, {20, 25, 29.9, 2.1}, {}},
    {"SingleSampleBeyond", 0.5, {29, 31, 29}, {{alta, 1, 2, 31}}},
    {"SampleEqualToHighThreshold", 0.5, {29, 30, 30, 29}, {}},
    {"SampleEqualToLowThreshold", 0.5, {5, 2, 2, 5}, {}},
    {"WaveringWithinHysteresisIsOne", 0.5, {29.9, 30.1, 29.9, 30.2, 29.8, 30.1, 29.4, 29}, {{alta, 1, 6, 30.2}}},
    {"WaveringWithoutHysteresisIsOnePerCrossing",
     0.0,
     {29.9, 30.1, 29.9, 30.2, 30},
     {{alta, 1, 2, 30.1}, {alta, 3, 4, 30.2}}},
    {"EndsExactlyAtThresholdMinusHysteresis", 0.5, {31, 29.6, 29.5, 29.5}, {{alta, 0, 2, 31}}},
    {"LowEndsExactlyAtThresholdPlusHysteresis", 0.5, {1, 2.4, 2.5}, {{baja, 0, 2, 1}}},
    {"DiagnosticCodeInsideARunNeitherEndsNorSplitsIt", 0.5, {29, 31, CODIGO, 32, CODIGO, 29}, {{alta, 1, 5, 32}}},
    {"DiagnosticCodeNeverStartsOne", 0.5, {29, CODIGO, CODIGO, 29}, {}},
    {"RunEndsAtTheFirstValidSampleAfterACode", 0.5, {31, CODIGO, 25}, {{alta, 0, 2, 31}}},
    {"OpenRunAtTheEnd", 0.5, {29, 31, 33, 32}, {{alta, 1, std::nullopt, 33}}},
    {"OpenLowRunAtTheEnd", 0.5, {3, 1.5, -4, CODIGO}, {{baja, 1, std::nullopt, -4}}},
    {"BothKindsInOneDay", 0.5, {20, 31, 32, 25, 20, 1, -1, 1, 3, 20}, {{alta, 1, 3, 32}, {baja, 5, 8, -1}}},
    {"HighStraightToLowEndsOneAndStartsTheOther", 0.5, {31, 1, 3}, {{alta, 0, 1, 31}, {baja, 1, 2, 1}}},
};

class DetectorExcursionesTabla : public testing::TestWithParam<Caso> {};

TEST_P(DetectorExcursionesTabla, FindsTheExpectedRuns) {
  const Caso& caso = GetParam();
  std::vector<Excursion> esperadas;
  for (const Esperada& e : caso.esperadas) {
    esperadas.push_back(como_excursion(e));
  }
  EXPECT_EQ(detectar_excursiones(serie(caso.grados), umbrales(caso.histeresis)), esperadas);
}

// Fed block by block, carrying only the open run from one block to the next
// (as the store keeps it), the result is the same as over the whole record.
TEST_P(DetectorExcursionesTabla, BlockByBlockMatchesWholeRecord) {
  const Caso& caso = GetParam();
  const auto muestras = serie(caso.grados);
  const auto entero = detectar_excursiones(muestras, umbrales(caso.histeresis));
  // The range includes 0 and size(), so an empty first block and an empty second block are tried
  // too.
  for (std::size_t corte = 0; corte <= muestras.size(); ++corte) {
    std::vector<Excursion> por_bloques;
    DetectorExcursiones primero(umbrales(caso.histeresis));
    por_bloques = primero.anadir(std::span(muestras).first(corte));
    // With SingleSampleBeyond cut at 2, the first block {29, 31} returns nothing and leaves a run
    // open from index 1; the second detector gets that run and closes it at index 2.
    DetectorExcursiones segundo(umbrales(caso.histeresis), primero.abierta());
    for (const auto& e : segundo.anadir(std::span(muestras).subspan(corte))) {
      por_bloques.push_back(e);
    }
    // anadir() returns closed runs only, while the result over the whole record also ends with the
    // open one, so it is appended last.
    if (segundo.abierta()) {
      por_bloques.push_back(*segundo.abierta());
    }
    EXPECT_EQ(por_bloques, entero) << "cut at " << corte;
  }
}

INSTANTIATE_TEST_SUITE_P(Casos, DetectorExcursionesTabla, testing::ValuesIn(CASOS),
                         [](const testing::TestParamInfo<Caso>& info) { return info.param.nombre; });

TEST(DetectorExcursiones, AnAddedSampleReportsTheRunItCloses) {
  DetectorExcursiones d(umbrales(0.5));
  EXPECT_FALSE(d.anadir({T0, raw(31)}));
  ASSERT_TRUE(d.abierta());
  const auto cerrada = d.anadir({T0 + PASO, raw(20)});
  ASSERT_TRUE(cerrada);
  EXPECT_EQ(cerrada->fin, T0 + PASO);
  // The run has ended, so its length is fin minus inicio, 60 seconds, whatever the 0 passed in.
  EXPECT_EQ(cerrada->duracion_s(0), PASO);
  EXPECT_FALSE(d.abierta());
}

TEST(DetectorExcursiones, StoredSamplesWithoutAUsableTimeAreLeftOut) {
  constexpr std::int32_t T31 = 3968;  // 31.0 °C
  EXPECT_FALSE(muestra_temperatura(test::muestra(T31, -1, true)));
  DatoT marca = test::muestra(T31, T0, true);
  marca.timestamp_marca_nuevo_periodo = true;
  EXPECT_FALSE(muestra_temperatura(marca));
  // Its own time is 0, yet the sample is kept: the calculated time takes its place and becomes
  // hora.
  DatoT calculada = test::muestra(T31, 0, false);
  calculada.timestamp_calculado = T0;
  const auto m = muestra_temperatura(calculada);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->hora, T0);
  EXPECT_EQ(m->temperatura, T31);
}

TEST(AjustesAlarma, DefaultsAndRanges) {
  const AjustesAlarma defecto;
  EXPECT_EQ(defecto.retardo_min, 0);
  EXPECT_EQ(defecto.repetir_min, 60);
  EXPECT_DOUBLE_EQ(defecto.histeresis_c, 0.5);
  // 0.5 °C times 128 raw units per degree.
  EXPECT_EQ(defecto.histeresis_raw(), 64);
  EXPECT_TRUE(defecto.es_valido());

  // The limits themselves are valid: 0 and 1440 minutes (one day), 0 and 10 °C. Each rejected row
  // breaks a single field, so a failure points to the check concerned.
  struct Rango {
    int retardo, repetir;
    double histeresis;
    bool valido;
  };
  for (const Rango& r : std::vector<Rango>{{0, 0, 0.0, true},
                                           {1440, 1440, 10.0, true},
                                           {-1, 60, 0.5, false},
                                           {0, 1441, 0.5, false},
                                           {0, 60, 10.01, false},
                                           {0, 60, -0.1, false}}) {
    const AjustesAlarma a{r.retardo, r.repetir, r.histeresis};
    EXPECT_EQ(a.es_valido(), r.valido) << r.retardo << " " << r.repetir << " " << r.histeresis;
  }
}

}  // namespace
}  // namespace tarnel

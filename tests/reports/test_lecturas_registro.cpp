#include <gtest/gtest.h>

#include <vector>

#include "foundations/constants.h"
#include "muestras_prueba.h"
#include "reports/LecturasRegistro.h"

namespace tarnel {
namespace {

using test::hora_local;

constexpr std::int64_t MIN = 60;

std::int32_t c(double grados) { return static_cast<std::int32_t>(grados * 128); }

// Samples one minute apart from `inicio`, at positions 1, 2, …; NaN for a sensor diagnostic code.
std::vector<MuestraExportable> serie(std::int64_t inicio, const std::vector<double>& grados,
                                     std::optional<std::int32_t> humedad = std::nullopt) {
  std::vector<MuestraExportable> out;
  for (std::size_t i = 0; i < grados.size(); ++i) {
    const auto p = static_cast<std::int64_t>(i) + 1;
    const std::int32_t raw = grados[i] != grados[i] ? static_cast<std::int32_t>(TEMPERATURA_ERROR_SENSOR_MIN)
                                                    : c(grados[i]);
    out.push_back({p, test::dato_prueba({p, raw, inicio + static_cast<std::int64_t>(i) * MIN, true, humedad}),
                   std::nullopt});
  }
  return out;
}

TramosUmbrales reglas(std::vector<UmbralesVigentes> tramos) { return TramosUmbrales(std::move(tramos)); }

const std::int64_t T0 = hora_local("03/03/2025 10:00:00");
const double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(LecturasRegistro, FiguresOfAPeriodWithTheirTimesAndTheSensorErrorsApart) {
  const LecturasRegistro l(serie(T0, {22, 21.5, NaN, 31, 21.5, 25}));
  const auto cifras = l.cifras(reglas({{0, c(30), c(0), {}}}), [](const auto&) { return std::optional<std::int64_t>(0); });
  ASSERT_EQ(cifras.size(), 1u);
  const CifrasPeriodo& f = cifras.at(0);
  EXPECT_EQ(f.muestras, 5u);
  EXPECT_EQ(f.errores_sensor, 1u);
  EXPECT_EQ(f.primera, T0);
  EXPECT_EQ(f.ultima, T0 + 5 * MIN);
  // The first of two equal minima.
  EXPECT_EQ(f.minima, (ExtremoCifra{21.5, T0 + MIN}));
  EXPECT_EQ(f.maxima, (ExtremoCifra{31, T0 + 3 * MIN}));
  EXPECT_DOUBLE_EQ(f.media, (22 + 21.5 + 31 + 21.5 + 25) / 5.0);
  EXPECT_GT(f.tcm, f.media);  // the Arrhenius weight favours the peak
  // 31 °C counts until the next temperature one minute later.
  EXPECT_DOUBLE_EQ(f.minutos_encima, 1);
  EXPECT_DOUBLE_EQ(f.minutos_debajo, 0);
  EXPECT_FALSE(f.hr_minima);
}

TEST(LecturasRegistro, EachSampleIsJudgedByTheLimitInForceAtItsTime) {
  // 26 °C all along; the high limit drops from 30 to 25 °C at the fourth sample.
  const LecturasRegistro l(serie(T0, {26, 26, 26, 26, 26, 26}));
  const auto r = reglas({{0, c(30), c(0), {}}, {T0 + 3 * MIN, c(25), c(0), {}}});
  const auto f = l.cifras(r, [](const auto&) { return std::optional<std::int64_t>(0); }).at(0);
  EXPECT_DOUBLE_EQ(f.minutos_encima, 3);  // the last sample covers its usual interval
  const auto e = l.excursiones(r);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].inicio, T0 + 3 * MIN);
  EXPECT_TRUE(e[0].abierta());
  EXPECT_EQ(e[0].umbral, c(25));
}

TEST(LecturasRegistro, AClockSetBackIsReadInTimeOrder) {
  // Positions 4 to 6 (35 °C from 10:00 to 10:02) were recorded before
  // positions 1 to 3 (22 °C from 10:10): in time order the 35 °C at 10:02 is
  // followed by a gap and covers twice the usual interval, and all three are
  // judged by the limit before the change at 10:05 though read after it.
  std::vector<MuestraExportable> m = serie(T0 + 10 * MIN, {22, 22, 22});
  for (auto x : serie(T0, {35, 35, 35})) {
    x.posicion += 3;
    m.push_back(x);
  }
  const LecturasRegistro l(m);
  EXPECT_EQ(l.intervalo_habitual(), MIN);
  const auto r = reglas({{0, c(30), c(0), {}}, {T0 + 5 * MIN, c(40), c(0), {}}});
  const auto f = l.cifras(r, [](const auto&) { return std::optional<std::int64_t>(0); });
  EXPECT_DOUBLE_EQ(f.at(0).minutos_encima, 4);
  EXPECT_DOUBLE_EQ(l.minutos_sin_datos(T0, T0 + 13 * MIN), 6);
}

TEST(LecturasRegistro, AGapCountsTwiceTheUsualIntervalBeyondAndTheRestWithoutData) {
  // 35 °C at 10:03, the next sample at 10:13: two minutes above (twice the
  // interval around it), eight without data.
  std::vector<MuestraExportable> m = serie(T0, {22, 22, 22, 35});
  const auto despues = serie(T0 + 13 * MIN, {22, 22, 22});
  for (auto x : despues) {
    x.posicion += 10;
    m.push_back(x);
  }
  const LecturasRegistro l(m);
  EXPECT_EQ(l.intervalo_habitual(), MIN);
  const auto f = l.cifras(reglas({{0, c(30), c(0), {}}}), [](const auto&) { return std::optional<std::int64_t>(0); });
  EXPECT_DOUBLE_EQ(f.at(0).minutos_encima, 2);

  struct Caso {
    std::int64_t desde, hasta;
    double minutos;
  };
  for (const Caso& caso : {Caso{T0, T0 + 20 * MIN, 8}, Caso{T0 + 3 * MIN, T0 + 13 * MIN, 8},
                           Caso{T0 + 8 * MIN, T0 + 10 * MIN, 2}, Caso{T0, T0 + 4 * MIN, 0},
                           Caso{T0 + 13 * MIN, T0 + 20 * MIN, 0}}) {
    EXPECT_DOUBLE_EQ(l.minutos_sin_datos(caso.desde, caso.hasta), caso.minutos)
        << (caso.desde - T0) / MIN << "–" << (caso.hasta - T0) / MIN;
  }
}

TEST(LecturasRegistro, GroupsByLocalMonthAndDayAndTheLastSampleOfOneCountsIntoTheNext) {
  // 23:59 and 00:00 across New Year in Madrid: the step of the first belongs to December.
  const std::int64_t noche = hora_local("31/12/2025 23:58:00");
  const LecturasRegistro l(serie(noche, {22, 35, 22}, 5000));
  const auto r = reglas({{0, c(30), c(0), {}}});
  const auto meses = l.cifras(r, LecturasRegistro::por_mes);
  ASSERT_EQ(meses.size(), 2u);
  EXPECT_DOUBLE_EQ(meses.at(202512).minutos_encima, 1);
  EXPECT_EQ(meses.at(202512).muestras, 2u);
  EXPECT_EQ(meses.at(202601).muestras, 1u);
  EXPECT_EQ(meses.at(202512).hr_minima->valor, 50);
  const auto dias = l.cifras(r, LecturasRegistro::por_dia);
  EXPECT_EQ(dias.begin()->first, 20251231);
  EXPECT_EQ(dias.rbegin()->first, 20260101);
}

TEST(LecturasRegistro, WhatASampleCoversPastMidnightCountsInTheNextDay) {
  // Every 10 min; 35 °C at 23:55 on New Year's Eve covers five minutes of each year.
  std::vector<MuestraExportable> m;
  const std::int64_t desde = hora_local("31/12/2025 23:35:00");
  const std::vector<double> grados = {22, 22, 35, 22, 22};
  for (std::size_t i = 0; i < grados.size(); ++i) {
    const auto p = static_cast<std::int64_t>(i) + 1;
    m.push_back({p, test::dato_prueba({p, c(grados[i]), desde + static_cast<std::int64_t>(i) * 10 * MIN}), std::nullopt});
  }
  const LecturasRegistro l(m);
  const auto r = reglas({{0, c(30), c(0), {}}});
  const auto meses = l.cifras(r, LecturasRegistro::por_mes);
  EXPECT_DOUBLE_EQ(meses.at(202512).minutos_encima, 5);
  EXPECT_DOUBLE_EQ(meses.at(202601).minutos_encima, 5);
  const auto dias = l.cifras(r, LecturasRegistro::por_dia);
  EXPECT_DOUBLE_EQ(dias.at(20251231).minutos_encima, 5);
  EXPECT_DOUBLE_EQ(dias.at(20260101).minutos_encima, 5);
}

TEST(LecturasRegistro, WithoutAHistoryTheDevicesLimitsNowHoldFromTheStart) {
  AjustesAlarma ajustes;
  ajustes.histeresis_c = 1;
  const auto actuales = reglas_o_actuales({}, c(8), c(2), ajustes);
  ASSERT_EQ(actuales.todos().size(), 1u);
  EXPECT_EQ(actuales.todos()[0], (UmbralesVigentes{0, c(8), c(2), ajustes}));
  const auto historial = reglas({{0, c(30), c(0), {}}, {T0, c(8), c(2), {}}});
  EXPECT_EQ(reglas_o_actuales(historial, c(5), c(1), ajustes).todos(), historial.todos());
}

}  // namespace
}  // namespace tarnel

// The rules in force over time: the table on a real database, the lookups a
// report and the audit read, and excursions judged by the rules in force when
// each sample was recorded.

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <vector>

#include "alarms/DetectorExcursiones.h"
#include "alarms/HistorialUmbrales.h"
#include "storage/MapaStore.h"
#include "support/TempDir.h"
#include "support/muestras.h"

namespace tarnel {
namespace {

constexpr std::int64_t T0 = 1742216400;  // 17/03/2025 14:00 in Madrid
constexpr std::int64_t H = 3600;
const Mac MAC = test::mac_n(1);

std::int64_t raw(double grados) { return static_cast<std::int64_t>(grados * 128.0); }

UmbralesVigentes reglas(std::int64_t desde, double alta, double baja, double histeresis = 0.5, int repetir = 60) {
  return {desde, raw(alta), raw(baja), {0, repetir, histeresis}};
}

TEST(TramosUmbrales, TheRulesInForceAtATimeAndOverAPeriod) {
  const TramosUmbrales t({reglas(T0 + 2 * H, 10, 2), reglas(0, 8, 2), reglas(T0 + 5 * H, 10, 2, 1.0)});
  ASSERT_EQ(t.todos().size(), 3U);
  const struct {
    std::int64_t cuando;
    std::int64_t desde;
  } en[] = {{-100, 0}, {0, 0}, {T0, 0}, {T0 + 2 * H - 1, 0}, {T0 + 2 * H, T0 + 2 * H}, {T0 + 9 * H, T0 + 5 * H}};
  // One look-up after another, forwards and then back, as a record with a clock set back asks.
  TramoEnCurso en_curso;
  for (const auto& c : en) {
    EXPECT_EQ(t.en(c.cuando).desde, c.desde) << c.cuando;
    EXPECT_EQ(en_curso.en(t, c.cuando).desde, c.desde) << c.cuando;
  }
  for (auto c = std::rbegin(en); c != std::rend(en); ++c) {
    EXPECT_EQ(en_curso.en(t, c->cuando).desde, c->desde) << c->cuando;
  }
  const auto desdes = [](const std::vector<UmbralesVigentes>& v) {
    std::vector<std::int64_t> d;
    for (const auto& u : v) {
      d.push_back(u.desde);
    }
    return d;
  };
  EXPECT_EQ(desdes(t.entre(T0, T0 + H)), std::vector<std::int64_t>{0});
  EXPECT_EQ(desdes(t.entre(T0, T0 + 2 * H)), std::vector<std::int64_t>{0});  // the end is not included
  EXPECT_EQ(desdes(t.entre(T0, T0 + 2 * H + 1)), (std::vector<std::int64_t>{0, T0 + 2 * H}));
  EXPECT_EQ(desdes(t.entre(T0 + 3 * H, T0 + 99 * H)), (std::vector<std::int64_t>{T0 + 2 * H, T0 + 5 * H}));
}

TEST(TramosUmbrales, AChangeThatRepeatsTheRulesBeforeItIsNoChange) {
  const TramosUmbrales t({reglas(0, 8, 2), reglas(T0, 8, 2), reglas(T0 + H, 9, 2), reglas(T0 + H, 10, 2)});
  ASSERT_EQ(t.todos().size(), 2U);
  EXPECT_EQ(t.todos()[1].alta, raw(10));  // two in the same second: the later holds
}

TEST(TramosUmbrales, TheirText) {
  EXPECT_EQ(reglas(0, 8, 2).texto(), "8.0ºC / 2.0ºC (histéresis 0.5ºC)");
  EXPECT_EQ(reglas(0, -18.5, -30, 0).texto(), "-18.5ºC / -30.0ºC (histéresis 0.0ºC)");
}

class Historial : public testing::Test {
 protected:
  void SetUp() override { MapaStore(bd).cargar(); }
  test::TempDir dir;
  const std::filesystem::path bd = dir / "tarnel.db";
  HistorialUmbrales historial{bd};
};

TEST_F(Historial, KeepsEachChangeOnceAndAnswersAtATimeAndOverAPeriod) {
  EXPECT_TRUE(historial.tramos(MAC).empty());  // no table yet: nothing recorded
  historial.crear_tabla();
  EXPECT_TRUE(historial.registrar(MAC, reglas(0, 8, 2)));
  EXPECT_FALSE(historial.registrar(MAC, reglas(T0, 8, 2)));  // the same rules again
  EXPECT_TRUE(historial.registrar(MAC, reglas(T0 + H, 10, 2)));
  EXPECT_TRUE(historial.registrar(MAC, reglas(T0 + 2 * H, 10, 2, 0.5, 30)));  // the settings count too
  EXPECT_TRUE(historial.registrar(test::mac_n(2), reglas(0, 5, 1)));

  const auto t = historial.tramos(MAC);
  EXPECT_EQ(t.todos(), (std::vector<UmbralesVigentes>{reglas(0, 8, 2), reglas(T0 + H, 10, 2),
                                                      reglas(T0 + 2 * H, 10, 2, 0.5, 30)}));
  EXPECT_EQ(historial.vigentes_en(MAC, T0 + H - 1), reglas(0, 8, 2));
  EXPECT_EQ(historial.vigentes_en(MAC, T0 + H), reglas(T0 + H, 10, 2));
  EXPECT_EQ(historial.vigentes_en(test::mac_n(3), T0), std::nullopt);
  EXPECT_EQ(historial.cambios_entre(MAC, T0, T0 + H + 1).size(), 2U);
  EXPECT_EQ(historial.tramos(test::mac_n(2)).todos().size(), 1U);
}

// ---- excursions by the rules of their time ----

std::vector<MuestraTemperatura> cada_hora(const std::vector<double>& grados) {
  std::vector<MuestraTemperatura> m;
  for (std::size_t i = 0; i < grados.size(); ++i) {
    m.push_back({T0 + static_cast<std::int64_t>(i) * H, raw(grados[i])});
  }
  return m;
}

TEST(DetectorConHistorial, EachSampleIsJudgedByTheRulesOfItsTime) {
  // 8 °C until 17:00, then 10 °C; the hysteresis becomes 0 at 20:00.
  const TramosUmbrales t({reglas(0, 8, 2), reglas(T0 + 3 * H, 10, 2), reglas(T0 + 6 * H, 10, 2, 0)});
  const auto e = detectar_excursiones(cada_hora({7, 9, 7, 9, 9.6, 7, 10.5, 9.9, 10.2, 10}), t);
  ASSERT_EQ(e.size(), 3U);
  // 15:00 beyond 8; back inside at 16:00.
  EXPECT_EQ(e[0].inicio, T0 + H);
  EXPECT_EQ(e[0].fin, T0 + 2 * H);
  EXPECT_EQ(e[0].umbral, raw(8));
  // 9 and 9.6 at 17:00 and 18:00 are inside 10: nothing. 10.5 at 20:00 is
  // beyond, and without hysteresis 9.9 ends it at once.
  EXPECT_EQ(e[1].inicio, T0 + 6 * H);
  EXPECT_EQ(e[1].fin, T0 + 7 * H);
  EXPECT_EQ(e[1].umbral, raw(10));
  EXPECT_EQ(e[2].inicio, T0 + 8 * H);
  EXPECT_EQ(e[2].fin, T0 + 9 * H);
}

TEST(DetectorConHistorial, OneRuleFromTheStartIsTheFixedDetector) {
  const auto m = cada_hora({7, 9, 9, 7.6, 7.4, 1, 3});
  const UmbralesVigentes u = reglas(0, 8, 2);
  EXPECT_EQ(detectar_excursiones(m, TramosUmbrales({u})), detectar_excursiones(m, u.umbrales()));
}

}  // namespace
}  // namespace tarnel

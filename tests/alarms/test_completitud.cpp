/*
 * Checks how complete a logger's downloaded history is, and the Spanish line that says so. The
 * table builds a device from a flash pointer and samples placed at given positions, then compares
 * both the counts and their text. The last test skips the device and feeds counts straight to the
 * text, for large numbers and singular forms.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alarms/Completitud.h"
#include "model/Dispositivo.h"
#include "support/muestras.h"

namespace tarnel {
namespace {

constexpr std::int64_t T0 = 1742216400;

// `esperada` lists the positions expected, the positions held and the time gaps, in that order.
struct CasoCompletitud {
  std::string nombre;
  std::int64_t puntero;
  std::vector<std::pair<std::int64_t, std::int64_t>> muestras;  // position, minutes after T0
  Completitud esperada;
  std::string texto;
};

class CompletitudTabla : public testing::TestWithParam<CasoCompletitud> {};

// GoogleTest finds this by argument lookup and prints the case's name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const CasoCompletitud& c, std::ostream* os) { *os << c.nombre; }

TEST_P(CompletitudTabla, CountsHeldPositionsAndGaps) {
  Dispositivo d;
  d.configuracion.puntero_flash_ext_dato = GetParam().puntero;
  for (const auto& [posicion, minuto] : GetParam().muestras) {
    // The position is given explicitly, so a case can leave holes or go past the pointer.
    d.datos_tree.colocar_cargado(posicion, test::muestra(2816, T0 + minuto * 60, true));
  }
  const Completitud c = completitud(d);
  EXPECT_EQ(c, GetParam().esperada);
  EXPECT_EQ(c.texto(), GetParam().texto);
}

// With pointer 6 and positions 3 and 4 absent, 2 of 6 are missing, and the 3 minutes from position
// 2 to 5 make one gap. The names become part of the test names, so they must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Casos, CompletitudTabla,
    testing::Values(
        CasoCompletitud{"Complete", 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {4, 4, 0}, "Historial: completo (4 muestras)"},
        CasoCompletitud{"MissingPositionsMakeAGap",
                        6,
                        {{0, 0}, {1, 1}, {2, 2}, {5, 5}},
                        {6, 4, 1},
                        "Historial: faltan 2 de 6 muestras, 1 hueco de tiempo"},
        // Twice the interval is no gap yet; more than twice is.
        CasoCompletitud{"GapOnlyBeyondTwiceTheInterval",
                        6,
                        {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 5}, {5, 8}},
                        {6, 6, 1},
                        "Historial: completo (6 muestras), 1 hueco de tiempo"},
        CasoCompletitud{"PositionsPastThePointerDoNotCount",
                        2,
                        {{0, 0}, {1, 1}, {2, 2}},
                        {2, 2, 0},
                        "Historial: completo (2 muestras)"},
        CasoCompletitud{"NothingHeld", 3, {}, {3, 0, 0}, "Historial: faltan 3 de 3 muestras"},
        CasoCompletitud{"OneSampleIsSingular", 1, {{0, 0}}, {1, 1, 0}, "Historial: completo (1 muestra)"}),
    [](const testing::TestParamInfo<CasoCompletitud>& info) { return info.param.nombre; });

TEST(Completitud, CountsAreWrittenAsTheWindowWritesThem) {
  // The missing count is derived: 150000 - 149000 = 1000, written with a dot for the thousands.
  EXPECT_EQ((Completitud{150000, 149000, 1234}.texto()), "Historial: faltan 1.000 de 150.000 muestras, 1.234 huecos de tiempo");
  EXPECT_EQ((Completitud{2, 2, 2}.texto()), "Historial: completo (2 muestras), 2 huecos de tiempo");
  // The singular follows the total, 1, not the 0 samples held.
  EXPECT_EQ((Completitud{1, 0, 0}.texto()), "Historial: faltan 1 de 1 muestra");
  EXPECT_EQ((Completitud{1000000, 1000000, 0}.texto()), "Historial: completo (1.000.000 muestras)");
}

}  // namespace
}  // namespace tarnel

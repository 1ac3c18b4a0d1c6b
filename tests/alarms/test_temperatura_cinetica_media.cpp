#include <gtest/gtest.h>

#include <vector>

#include "alarms/TemperaturaCineticaMedia.h"

namespace tarnel {
namespace {

struct CasoTcm {
  std::vector<double> grados;
  double esperada;
};

// 20 and 30 °C by hand: T = 293.15 and 303.15 K; e^(−10000/T) = 1.53196e−15 and
// 4.71999e−15, mean 3.12597e−15; −ln of it 33.39903; 10000 / 33.39903 = 299.40989 K,
// that is 26.2599 °C, above the arithmetic mean of 25 °C as warm hours age more.
TEST(TemperaturaCineticaMedia, MatchesHandWorkedValues) {
  for (const CasoTcm& c : std::vector<CasoTcm>{{{20, 30}, 26.259887},
                                               {{2, 8, 8, 2}, 5.536425},
                                               {{25, 25, 25}, 25.0},
                                               {{-20, -18}, -18.926810},
                                               {{20, 20, 20, 40}, 29.627854}}) {
    TemperaturaCineticaMedia tcm;
    for (const double g : c.grados) {
      tcm.anadir(g);
    }
    ASSERT_TRUE(tcm.valor());
    EXPECT_NEAR(*tcm.valor(), c.esperada, 1e-6) << c.grados.size() << " readings from " << c.grados.front();
    EXPECT_EQ(tcm.muestras(), c.grados.size());
  }
}

TEST(TemperaturaCineticaMedia, NoneWithoutReadings) { EXPECT_FALSE(TemperaturaCineticaMedia{}.valor()); }

}  // namespace
}  // namespace tarnel

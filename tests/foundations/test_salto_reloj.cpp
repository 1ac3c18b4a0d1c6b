// A jump of the wall clock told from the steady drift between wall and
// monotonic time, and a kept wall time placed on the monotonic clock.

#include <gtest/gtest.h>

#include "foundations/Clock.h"
#include "support/ManualClock.h"

namespace tarnel {
namespace {

TEST(SaltoReloj, ToldOnceAndOnlyBeyondTheOddSecond) {
  test::ManualClock reloj(1000.0, 1742216400);
  SaltoReloj salto(reloj);
  reloj.advance(3600);
  EXPECT_FALSE(salto.medir(reloj)) << "time passing is no jump";
  reloj.set_wall(reloj.wall_seconds() + 1);
  EXPECT_FALSE(salto.medir(reloj)) << "a second of correction is no jump";
  reloj.set_wall(reloj.wall_seconds() - 86400);
  EXPECT_EQ(salto.medir(reloj), -86399) << "with the second of drift before it";
  EXPECT_FALSE(salto.medir(reloj)) << "told once";
  reloj.set_wall(reloj.wall_seconds() + 4 * 3600);
  EXPECT_EQ(salto.medir(reloj), 4 * 3600);
}

TEST(SaltoReloj, AKeptTimeLiesAsFarBackAsTheWallClockSaysAndNeverAhead) {
  test::ManualClock reloj(1000.0, 1742216400);
  EXPECT_EQ(monotono_de(reloj, 1742216400 - 600), 400.0);
  EXPECT_EQ(monotono_de(reloj, 1742216400), 1000.0);
  EXPECT_EQ(monotono_de(reloj, 1742216400 + 86400), 1000.0) << "later than now counts as now";
}

}  // namespace
}  // namespace tarnel

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundations/hora_con_desfase.h"

namespace tarnel {
namespace {

// The test main pins TZ to Europe/Madrid: summer time ends on 26/10/2025 at
// 03:00 CEST (01:00 UTC), so 02:00-02:59 comes twice; it starts on 30/03/2025
// at 02:00 CET, an hour that never happens.
constexpr std::int64_t MEDIANOCHE_UTC_26_10_2025 = 1761436800;

TEST(HoraConDesfase, TheRepeatedHourCarriesItsOffsetAndNoOtherDoes) {
  const struct {
    std::int64_t utc;
    const char* texto;
  } casos[] = {
      {MEDIANOCHE_UTC_26_10_2025 - 60, "26/10/2025 01:59"},
      {MEDIANOCHE_UTC_26_10_2025, "26/10/2025 02:00 (+02:00)"},
      {MEDIANOCHE_UTC_26_10_2025 + 1800, "26/10/2025 02:30 (+02:00)"},
      {MEDIANOCHE_UTC_26_10_2025 + 3600 + 1800, "26/10/2025 02:30 (+01:00)"},
      {MEDIANOCHE_UTC_26_10_2025 + 3600 + 3540, "26/10/2025 02:59 (+01:00)"},
      {MEDIANOCHE_UTC_26_10_2025 + 7200, "26/10/2025 03:00"},
      {1743296400, "30/03/2025 03:00"},  // 01:00 UTC, just after the spring change
      {1742216400, "17/03/2025 14:00"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(texto_hora_minuto(c.utc), c.texto) << c.utc;
  }
  EXPECT_EQ(texto_hora_minuto(-5), "");
}

TEST(HoraConDesfase, OffsetsAndTheirTexts) {
  EXPECT_EQ(desfase_utc(1742216400), 3600);
  EXPECT_EQ(desfase_utc(1751364000), 7200);
  EXPECT_EQ(texto_desfase(7200), "+02:00");
  EXPECT_EQ(texto_desfase(-12600), "-03:30");
  EXPECT_EQ(texto_desfase(0), "+00:00");
}

}  // namespace
}  // namespace tarnel

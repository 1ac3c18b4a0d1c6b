// The per-hour shortcut for the samples' local ISO times writes exactly what
// the C library's conversion writes, across daylight-saving changes, odd
// offsets and zones west of UTC.

#include <gtest/gtest.h>

#include <ctime>
#include <ostream>
#include <string>

#include "publish/cargas_mqtt.h"
#include "support/ScopedEnv.h"

namespace tarnel {
namespace {

struct Zona {
  const char* tz;
  std::int64_t cambio;  // a UTC instant at which its offset changes
};

constexpr Zona ZONAS[] = {
    {"Europe/Madrid", 1743296400},        // 2025-03-30 01:00 UTC, +01:00 to +02:00
    {"America/New_York", 1762063200},     // 2025-11-02 06:00 UTC, -04:00 to -05:00
    {"Australia/Lord_Howe", 1743865200},  // 2025-04-05 15:00 UTC, +11:00 to +10:30
    {"America/St_Johns", 1741498200},     // 2025-03-09 05:30 UTC, -03:30 to -02:30
    {"Pacific/Chatham", 1743861600},      // 2025-04-05 14:00 UTC, +13:45 to +12:45
    {"Asia/Kolkata", 1743296400},         // +05:30, no change
    {"UTC", 0},
};

void PrintTo(const Zona& zona, std::ostream* os) { *os << zona.tz; }

class HorasIsoTest : public ::testing::TestWithParam<Zona> {
 protected:
  // Each test is a process of its own: the zone is not restored for others.
  void SetUp() override { tzset(); }
  test::ScopedEnv tz_{"TZ", GetParam().tz};
};

TEST_P(HorasIsoTest, EverySampleTextEqualsTheLibrarysConversion) {
  HorasIsoLocales horas;
  // Each minute around the change, in order as a batch comes.
  const std::int64_t cambio = GetParam().cambio;
  constexpr std::int64_t TRES_HORAS = 3LL * 3600;
  for (std::int64_t t = cambio - TRES_HORAS; t <= cambio + TRES_HORAS; t += 60) {
    ASSERT_EQ(horas(t), hora_iso_local(t)) << t;
  }
  // Seconds either side of the change, and steps that land in every minute of
  // the hour over a year and a half, some going backwards.
  for (std::int64_t t = cambio - 5; t <= cambio + 5; ++t) {
    ASSERT_EQ(horas(t), hora_iso_local(t)) << t;
  }
  for (std::int64_t t = 1735689600; t < 1735689600 + 550LL * 86400; t += 17 * 60 + 13) {
    ASSERT_EQ(horas(t), hora_iso_local(t)) << t;
    ASSERT_EQ(horas(t - 86400), hora_iso_local(t - 86400)) << t;
  }
  // Far from now: the Unix era's first second, 2038 and beyond.
  for (const std::int64_t t : {1LL, 2147483647LL, 2147483648LL, 4102444800LL}) {
    EXPECT_EQ(horas(t), hora_iso_local(t)) << t;
  }
}

INSTANTIATE_TEST_SUITE_P(Zonas, HorasIsoTest, ::testing::ValuesIn(ZONAS), [](const auto& info) {
  std::string nombre = info.param.tz;
  for (char& c : nombre) {
    if (c == '/') {
      c = '_';
    }
  }
  return nombre;
});

TEST(HorasIso, TheShortcutWritesTheExpectedText) {
  const test::ScopedEnv tz("TZ", "Europe/Madrid");
  tzset();
  HorasIsoLocales horas;
  EXPECT_EQ(horas(1742216400), "2025-03-17T14:00:00+01:00");
  EXPECT_EQ(horas(1743296399), "2025-03-30T01:59:59+01:00");
  EXPECT_EQ(horas(1743296400), "2025-03-30T03:00:00+02:00");
}

}  // namespace
}  // namespace tarnel

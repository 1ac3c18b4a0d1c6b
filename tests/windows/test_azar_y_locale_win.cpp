// The system's random source, the subscription code drawn from it, and the
// per-thread switch to a full stop in numbers, with the Windows C runtime.
#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "notify/CodigoAlta.h"
#include "notify/secure_random.h"
#include "reports/LocaleNumericoC.h"
#include "support/TempDir.h"

namespace tarnel {
namespace {

TEST(AzarWindows, BytesCoverEveryValueAndNeverRepeatABlock) {
  std::bitset<256> vistos;
  std::set<std::array<std::uint8_t, 16>> bloques;
  for (int i = 0; i < 512; ++i) {
    std::array<std::uint8_t, 16> bloque{};
    secure_random_bytes(bloque);
    for (const std::uint8_t b : bloque) {
      vistos.set(b);
    }
    EXPECT_TRUE(bloques.insert(bloque).second);
  }
  // 8192 bytes miss one of 256 values with a chance of about 10^-11.
  EXPECT_TRUE(vistos.all()) << vistos.count();
  secure_random_bytes({});  // nothing to fill
}

TEST(AzarWindows, SubscriptionCodeIsSixDigitsKeptInItsFile) {
  std::set<std::string> codigos;
  for (int i = 0; i < 50; ++i) {
    const std::string c = CodigoAlta::generar();
    ASSERT_EQ(c.size(), 6u);
    EXPECT_EQ(c.find_first_not_of("0123456789"), std::string::npos) << c;
    codigos.insert(c);
  }
  EXPECT_GT(codigos.size(), 45u);

  test::TempDir dir;
  CodigoAlta alta(dir / "codigoAlta.txt");
  const std::string codigo = alta.valor();
  EXPECT_TRUE(alta.comprueba(codigo));
  EXPECT_EQ(CodigoAlta(dir / "codigoAlta.txt").valor(), codigo);
}

std::string con_printf(double x) {
  std::array<char, 32> texto{};
  std::snprintf(texto.data(), texto.size(), "%.2f", x);
  return texto.data();
}

// The test main takes the locale from the environment, Spanish in the gate.
// Whether other threads keep their commas depends on the C runtime (msvcrt.dll
// has no per-thread locale); what holds on every one is checked.
TEST(LocaleNumericoWindows, AFullStopWhileAHolderLivesOnAnyThread) {
  if (con_printf(21.09) != "21,09") {
    GTEST_SKIP() << "the environment's locale writes " << con_printf(21.09) << " (run under LC_ALL=es_ES.UTF-8)";
  }
  {
    const LocaleNumericoC c;
    EXPECT_EQ(con_printf(21.09), "21.09");
    {
      const LocaleNumericoC anidado;
      EXPECT_EQ(con_printf(-3.5), "-3.50");
    }
    EXPECT_EQ(con_printf(21.09), "21.09");
  }
  EXPECT_EQ(con_printf(21.09), "21,09");

  // Two exports at once: the first one ending leaves the second one's numbers alone.
  std::mutex mutex;
  std::condition_variable cambio;
  int fase = 0;
  const auto esperar = [&](int f) {
    std::unique_lock lock(mutex);
    cambio.wait(lock, [&] { return fase >= f; });
  };
  const auto avanzar = [&](int f) {
    const std::lock_guard lock(mutex);
    fase = f;
    cambio.notify_all();
  };
  std::string segundo_tras_el_primero;
  std::thread primero([&] {
    const LocaleNumericoC c;
    avanzar(1);
    esperar(2);
  });
  std::thread segundo([&] {
    esperar(1);
    const LocaleNumericoC c;
    avanzar(2);
    primero.join();
    segundo_tras_el_primero = con_printf(0.5);
  });
  segundo.join();
  EXPECT_EQ(segundo_tras_el_primero, "0.50");
  EXPECT_EQ(con_printf(21.09), "21,09");
}

}  // namespace
}  // namespace tarnel

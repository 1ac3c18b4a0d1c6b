/*
 * Runs the exporter as a child process against a real broker and checks its exit code, its output
 * and the mark it leaves in the database. The fixture writes the settings beside the store's
 * database, in the folder given to the exporter as `--datos`. Devices go into the store before a
 * run starts, and that mark is what carries progress from a killed run to the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <set>

#include "publish/publish_support.h"
#include "support/ChildProcess.h"
#include "support/eventually.h"

namespace tarnel {
namespace {

using test::ChildProcess;
using test::EntornoMqtt;
using test::mac_n;
using test::marca_guardada;
using test::registrador;
using test::SuscriptorMqtt;
using ::testing::HasSubstr;

class CargaBroker : public ::testing::Test {
 protected:
  CargaBroker() {
    datos = e.store.ruta_bd().parent_path();
    // A null secret store is enough because these settings have no password.
    FicheroAjustesMqtt(datos / FICHERO_AJUSTES_MQTT, nullptr).escribir(e.ajustes);
  }

  std::unique_ptr<ChildProcess> exportar(const std::string& salida) {
    std::filesystem::create_directories(e.carpeta / salida);
    return std::make_unique<ChildProcess>(TARNEL_EXPORTAR,
                                          std::vector<std::string>{"--datos", datos.string(), "--mqtt"},
                                          std::map<std::string, std::optional<std::string>>{}, e.carpeta / salida);
  }

  EntornoMqtt e;
  std::filesystem::path datos;
};

TEST_F(CargaBroker, KilledMidBacklogResumesFromWhatTheBrokerAcknowledged) {
  const Mac mac = mac_n(9);
  constexpr std::int64_t N = 100000;
  e.store.put(mac, registrador(mac, "Archivo", true, N));
  // The subscription must be in place before the exporter starts, or the first samples could pass
  // unseen and the count would fall short of N.
  SuscriptorMqtt sub(e.broker.puerto(), "sub-carga");
  ASSERT_TRUE(test::eventually([&] { return sub.suscrito(); }));
  const std::string tema = "tarnel/" + mac.to_decimal_string() + "/muestras";

  auto primera = exportar("primera");
  // Until the first acknowledgement there is no row and the mark reads -2. Waiting for 2000 of
  // 99999 puts the kill after real progress but well before the end.
  ASSERT_TRUE(
      test::eventually([&] { return marca_guardada(e.store.ruta_bd(), mac) >= 2000; }, std::chrono::seconds(60)));
  primera->send(SIGKILL);
  EXPECT_EQ(primera->wait(std::chrono::seconds(20)), -SIGKILL);
  // Read after the process has ended, so the mark can no longer move. It is the last acknowledged
  // position: with 2499, the second run has 100000 - 1 - 2499 = 97500 samples left to publish.
  const auto marca = marca_guardada(e.store.ruta_bd(), mac);
  EXPECT_LT(marca, N - 1) << "the kill came after the end";

  auto segunda = exportar("segunda");
  ASSERT_EQ(segunda->wait(std::chrono::seconds(120)), 0) << segunda->stderr_text();
  EXPECT_THAT(segunda->stdout_text(),
              HasSubstr("Publicadas " + std::to_string(N - 1 - marca) + " muestras en 127.0.0.1:"));
  EXPECT_EQ(marca_guardada(e.store.ruta_bd(), mac), N - 1);

  // Acknowledged means delivered: everything is there once the exporter ends.
  ASSERT_TRUE(test::eventually([&] {
    const auto llegadas = sub.posiciones(tema);
    return std::set<std::int64_t>(llegadas.begin(), llegadas.end()).size() == N;
  }));
  const auto llegadas = sub.posiciones(tema);
  std::set<std::int64_t> vistas;
  std::int64_t anterior = -1;
  // First appearances must be consecutive, while repeats are skipped: 0, 1, 2, 1, 2, 3 passes, but
  // 0, 2 fails at 2.
  for (const auto p : llegadas) {
    if (vistas.insert(p).second) {
      ASSERT_EQ(p, anterior + 1) << "out of order";
      anterior = p;
    }
  }
  // Duplicates only for what was in flight at the kill (16 batches of 500).
  EXPECT_LE(llegadas.size() - static_cast<std::size_t>(N), 16U * 500U);
  // A one-off load leaves the instance's availability alone.
  EXPECT_FALSE(sub.ultimo("tarnel/pc1/disponible"));
}

TEST_F(CargaBroker, MissingSettingsOrUnreachableBrokerEndWithOne) {
  const Mac mac = mac_n(10);
  e.store.put(mac, registrador(mac, "Uno", false, 3));
  // The settings already hold the port, so the exporter tries an address where the broker no
  // longer listens.
  e.broker.parar();
  auto sin_broker = exportar("sin-broker");
  EXPECT_EQ(sin_broker->wait(std::chrono::seconds(30)), 1);
  EXPECT_THAT(sin_broker->stderr_text(),
              HasSubstr("Error: No se pudo conectar con 127.0.0.1:" + std::to_string(e.broker.puerto())));

  std::filesystem::remove(datos / FICHERO_AJUSTES_MQTT);
  auto sin_ajustes = exportar("sin-ajustes");
  EXPECT_EQ(sin_ajustes->wait(std::chrono::seconds(30)), 1);
  EXPECT_THAT(sin_ajustes->stderr_text(), HasSubstr("Error: no hay ajustes MQTT en"));
}

}  // namespace
}  // namespace tarnel

// The program itself publishing a long history to a real broker, killed in
// the middle: started again, it goes on from what the broker acknowledged,
// and only the batches in flight and two more per logger come twice.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sys/stat.h>

#include <csignal>
#include <map>
#include <set>

#include "foundations/readings.h"
#include "publish/AjustesMqtt.h"
#include "shell_gui_support.h"
#include "storage/MapaStore.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/entorno_aislado.h"
#include "support/eventually.h"
#include "support/mqtt/BrokerMosquitto.h"
#include "support/mqtt/SuscriptorMqtt.h"
#include "support/build_tree.h"

namespace tarnel {
namespace {

using namespace std::chrono_literals;

const Mac kMac({25, 3, 17, 0, 0, 42});

class MqttProcessTest : public ::testing::Test {
 protected:
  MqttProcessTest() {
    std::filesystem::create_directories(dir / "run");
    chmod((dir / "run").c_str(), 0700);
  }

  std::unique_ptr<test::ChildProcess> start() {
    const auto env = test::entorno_aislado(dir.path());
    const auto out = dir / ("proceso" + std::to_string(++started_));
    std::filesystem::create_directories(out);
    return std::make_unique<test::ChildProcess>(test::in_build_tree(TARNEL_PROGRAMA), std::vector<std::string>{}, env, out);
  }

  std::filesystem::path datos() const { return dir / "appdata" / "Tarnel"; }

  // The broker-acknowledged mark the program stored (-2: none yet).
  std::int64_t marca() const {
    SQLite::Database db(datos() / "tarnel.db", SQLite::OPEN_READONLY, 10000);
    SQLite::Statement q(db, "SELECT posicion FROM mqtt_publicadas WHERE mac = ?");
    q.bind(1, static_cast<std::int64_t>(kMac.to_long()));
    return q.executeStep() ? q.getColumn(0).getInt64() : -2;
  }

  test::TempDir dir;
  test::BrokerMosquitto broker{dir.path()};
  int started_ = 0;
};

TEST_F(MqttProcessTest, AKillMidBacklogRepeatsOnlyTheBatchesInFlightAndTwoMore) {
  constexpr std::int64_t N = 300000;
  {
    MapaStore store(datos() / "tarnel.db");
    store.cargar();
    auto d = std::make_shared<Dispositivo>();
    d->configuracion.mac = kMac;
    d->configuracion.nombre = "Cámara";
    d->configuracion.puntero_flash_ext_dato = N;
    for (std::int64_t p = 0; p < N; ++p) {
      DatoT dato;
      dato.temperatura = 2816 + static_cast<std::int32_t>(p % 64);
      dato.temperatura_float = temperature_to_float(dato.temperatura);
      dato.timestamp = 1742216400 + 60 * p;
      dato.timestamp_real = true;
      d->datos_tree.agregar_dato(dato, p);
    }
    store.put(kMac, d);
    AjustesMqtt ajustes;
    ajustes.activado = true;
    ajustes.servidor = "127.0.0.1";
    ajustes.puerto = broker.puerto();
    ajustes.instancia = "pc1";
    FicheroAjustesMqtt(datos() / FICHERO_AJUSTES_MQTT, nullptr).escribir(ajustes);
  }
  test::SuscriptorMqtt sub(broker.puerto(), "sub-muerte");
  ASSERT_TRUE(test::eventually([&] { return sub.suscrito(); }));
  const std::string tema = "tarnel/" + kMac.to_decimal_string() + "/muestras";

  // Killed by what the broker delivered, not by a write of the marks, which a
  // kill right after would make look better than it is.
  auto primera = start();
  ASSERT_TRUE(test::eventually([&] { return sub.posiciones(tema).size() >= 20000; }, 60s)) << primera->stderr_text();
  primera->send(SIGKILL);
  primera->wait(60s);
  const std::int64_t al_matar = marca();
  ASSERT_LT(al_matar, N - 1) << "the kill came after the end and shows nothing";

  auto segunda = start();
  ASSERT_TRUE(test::eventually(
      [&] {
        const auto llegadas = sub.posiciones(tema);
        return std::set<std::int64_t>(llegadas.begin(), llegadas.end()).size() == static_cast<std::size_t>(N);
      },
      120s))
      << segunda->stderr_text();
  segunda->send(SIGTERM);
  EXPECT_EQ(segunda->wait(60s), 0) << segunda->stderr_text();

  const auto llegadas = sub.posiciones(tema);
  std::set<std::int64_t> vistas;
  std::int64_t anterior = -1;
  for (const auto p : llegadas) {
    if (vistas.insert(p).second) {
      ASSERT_EQ(p, anterior + 1) << "out of order";
      anterior = p;
    }
  }
  // 16 batches of 500 in flight and two acknowledged batches not yet stored.
  EXPECT_LE(llegadas.size() - static_cast<std::size_t>(N), 16U * 500U + 2U * 500U);
}

}  // namespace
}  // namespace tarnel

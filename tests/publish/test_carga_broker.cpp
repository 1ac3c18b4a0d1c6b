// tarnel-exportar --mqtt: a data folder's whole history to the broker of its
// mqtt.json, from position 0 whatever the instance's own broker acknowledged,
// with the folder only read.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <map>

#include "publish/publish_support.h"
#include "support/ChildProcess.h"
#include "support/eventually.h"
#include "support/file_bytes.h"
#include "support/build_tree.h"

namespace tarnel {
namespace {

using test::ChildProcess;
using test::EntornoMqtt;
using test::mac_n;
using test::marca_guardada;
using test::registrador;
using test::SuscriptorMqtt;
using test::todas_en_orden;
using ::testing::HasSubstr;

// Every file of a folder with its bytes.
std::map<std::string, std::string> contenido(const std::filesystem::path& carpeta) {
  std::map<std::string, std::string> ficheros;
  for (const auto& entrada : std::filesystem::directory_iterator(carpeta)) {
    ficheros[entrada.path().filename().string()] = test::file_bytes(entrada.path());
  }
  return ficheros;
}

class CargaBroker : public ::testing::Test {
 protected:
  CargaBroker() {
    datos = e.store.ruta_bd().parent_path();
    // A null secret store is enough because these settings have no password.
    FicheroAjustesMqtt(datos / FICHERO_AJUSTES_MQTT, nullptr).escribir(e.ajustes);
  }

  std::unique_ptr<ChildProcess> exportar(const std::filesystem::path& carpeta, const std::string& salida) {
    std::filesystem::create_directories(e.carpeta / salida);
    return std::make_unique<ChildProcess>(test::in_build_tree(TARNEL_EXPORTAR),
                                          std::vector<std::string>{"--datos", carpeta.string(), "--mqtt"},
                                          std::map<std::string, std::optional<std::string>>{}, e.carpeta / salida);
  }

  EntornoMqtt e;
  std::filesystem::path datos;
};

// The instance's own broker had everything (its marks at the end): another
// broker still gets every sample, and the folder is as it was, byte for byte.
TEST_F(CargaBroker, AnotherBrokerGetsTheWholeHistoryAndTheFolderIsOnlyRead) {
  const Mac uno = mac_n(9);
  const Mac dos = mac_n(10);
  constexpr std::int64_t N = 20000;
  e.store.put(uno, registrador(uno, "Archivo", true, N));
  e.store.put(dos, registrador(dos, "Otro", false, 700));
  SQLite::Database(e.store.ruta_bd(), SQLite::OPEN_READWRITE)
      .exec("INSERT INTO mqtt_publicadas (mac, posicion) VALUES (" + std::to_string(uno.to_long()) + ", " +
            std::to_string(N - 1) + "), (" + std::to_string(dos.to_long()) + ", 699)");
  const auto antes = contenido(datos);
  SuscriptorMqtt sub(e.broker.puerto(), "sub-carga");
  ASSERT_TRUE(test::eventually([&] { return sub.suscrito(); }));

  auto carga = exportar(datos, "carga");
  ASSERT_EQ(carga->wait(std::chrono::seconds(120)), 0) << carga->stderr_text();
  EXPECT_EQ(carga->stdout_text(),
            "Publicadas " + std::to_string(N + 700) + " muestras en 127.0.0.1:" + std::to_string(e.broker.puerto()) +
                "\n");
  EXPECT_EQ(carga->stderr_text(), "");

  // Acknowledged means delivered: everything is there once the exporter ends.
  const std::string tema = "tarnel/" + uno.to_decimal_string() + "/muestras";
  ASSERT_TRUE(test::eventually([&] { return static_cast<bool>(todas_en_orden(sub.posiciones(tema), N)); }));
  EXPECT_TRUE(todas_en_orden(sub.posiciones("tarnel/" + dos.to_decimal_string() + "/muestras"), 700));
  EXPECT_EQ(contenido(datos), antes);
  EXPECT_EQ(marca_guardada(e.store.ruta_bd(), uno), N - 1);
  // A one-off load leaves the instance's availability alone.
  EXPECT_FALSE(sub.ultimo("tarnel/pc1/disponible"));
}

// A folder of an old version, with its JSON map only: sent, and no database made from it.
TEST_F(CargaBroker, ALegacyMapIsSentWithoutMakingADatabase) {
  const Mac mac = mac_n(11);
  e.store.put(mac, registrador(mac, "Antiguo", false, 1500));
  e.store.exportar_json_desarrollo();
  const auto antigua = e.carpeta / "antigua";
  std::filesystem::create_directories(antigua);
  std::filesystem::copy_file(datos / "mapa_python.json", antigua / "mapa_python.json");
  std::filesystem::copy_file(datos / FICHERO_AJUSTES_MQTT, antigua / FICHERO_AJUSTES_MQTT);
  const auto antes = contenido(antigua);
  SuscriptorMqtt sub(e.broker.puerto(), "sub-antigua");
  ASSERT_TRUE(test::eventually([&] { return sub.suscrito(); }));

  auto carga = exportar(antigua, "antigua-salida");
  ASSERT_EQ(carga->wait(std::chrono::seconds(60)), 0) << carga->stderr_text();
  EXPECT_THAT(carga->stdout_text(), HasSubstr("Publicadas 1500 muestras en 127.0.0.1:"));
  EXPECT_TRUE(todas_en_orden(sub.posiciones("tarnel/" + mac.to_decimal_string() + "/muestras"), 1500));
  EXPECT_EQ(contenido(antigua), antes);
}

TEST_F(CargaBroker, MissingSettingsOrUnreachableBrokerEndWithOne) {
  const Mac mac = mac_n(10);
  e.store.put(mac, registrador(mac, "Uno", false, 3));
  e.broker.parar();
  auto sin_broker = exportar(datos, "sin-broker");
  EXPECT_EQ(sin_broker->wait(std::chrono::seconds(30)), 1);
  EXPECT_THAT(sin_broker->stderr_text(),
              HasSubstr("Error: No se pudo conectar con 127.0.0.1:" + std::to_string(e.broker.puerto())));

  std::filesystem::remove(datos / FICHERO_AJUSTES_MQTT);
  auto sin_ajustes = exportar(datos, "sin-ajustes");
  EXPECT_EQ(sin_ajustes->wait(std::chrono::seconds(30)), 1);
  EXPECT_THAT(sin_ajustes->stderr_text(), HasSubstr("Error: no hay ajustes MQTT en"));
}

}  // namespace
}  // namespace tarnel

// The engine's check of the database after the start: a damaged index page
// that the store's own reads never touch is found, said in one line for the
// log and "Información", and a check cut short by the close says nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "storage/ComprobacionBd.h"
#include "storage/MapaStore.h"
#include "support/TempDir.h"
#include "support/eventually.h"
#include "support/indice_danado.h"
#include "support/muestras.h"

namespace tarnel {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

class ComprobacionBdTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::filesystem::path bd = dir.path() / "tarnel.db";

  // A logger with a few hundred samples, written as a download writes them.
  void guardar_registro() {
    MapaStore store(bd);
    store.cargar();
    auto d = std::make_shared<Dispositivo>();
    d->configuracion.mac = test::mac_n(1);
    store.put(test::mac_n(1), d);
    std::vector<std::int64_t> posiciones;
    for (std::int64_t p = 0; p < 600; ++p) {
      d->datos_tree.agregar_dato(test::muestra_de_registro(p, false, 1742216400), p);
      posiciones.push_back(p);
    }
    store.guardar_datos(*d, posiciones);
  }
};

TEST_F(ComprobacionBdTest, ASoundDatabaseIsCorrect) {
  guardar_registro();
  const std::atomic<bool> cancelado{false};
  const auto r = comprobar_bd(bd, cancelado);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->correcta());
  EXPECT_EQ(r->linea(), "correcta");
}

TEST_F(ComprobacionBdTest, ADamagedIndexPageTheStoreNeverReadsIsFound) {
  guardar_registro();
  test::danar_indice(bd, "idx_muestras_timestamp_raw");
  // What the program did before: it loaded and ran on as if nothing were wrong.
  MapaStore store(bd);
  store.cargar();
  ASSERT_EQ(store.obtener(test::mac_n(1))->datos_tree.size(), 600U);

  const std::atomic<bool> cancelado{false};
  const auto r = comprobar_bd(bd, cancelado);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->correcta());
  EXPECT_FALSE(r->error);
  EXPECT_THAT(r->problemas, Not(IsEmpty()));
  EXPECT_THAT(r->linea(), StartsWith("dañada: " + r->problemas.front()));
}

TEST_F(ComprobacionBdTest, AFileThatCannotBeOpenedIsNoVerdict) {
  const std::atomic<bool> cancelado{false};
  const auto r = comprobar_bd(bd, cancelado);  // never made
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->problemas.empty());
  ASSERT_TRUE(r->error);
  EXPECT_THAT(r->linea(), StartsWith("no se pudo comprobar: "));
}

TEST_F(ComprobacionBdTest, ACancelledCheckGivesNothing) {
  guardar_registro();
  const std::atomic<bool> cancelado{true};
  EXPECT_FALSE(comprobar_bd(bd, cancelado));
}

TEST_F(ComprobacionBdTest, TheBackgroundCheckLogsADamagedFileAndKeepsItsResult) {
  guardar_registro();
  test::danar_indice(bd, "idx_muestras_timestamp_raw");
  std::mutex mutex;
  std::vector<std::string> lineas;
  ComprobacionBd comprobacion(bd, [&](const std::string& l) {
    const std::lock_guard lock(mutex);
    lineas.push_back(l);
  });
  EXPECT_FALSE(comprobacion.resultado());
  comprobacion.iniciar();
  ASSERT_TRUE(test::eventually([&] { return comprobacion.resultado().has_value(); }));
  comprobacion.parar();
  EXPECT_FALSE(comprobacion.resultado()->correcta());
  EXPECT_THAT(lineas, Contains(StartsWith("La base de datos está dañada: " + bd.string() + " | quick_check: ")));
}

}  // namespace
}  // namespace tarnel

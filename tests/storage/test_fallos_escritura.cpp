// The store under a database that refuses writes: a disk that fills up, a
// file system made read-only, another program holding the write lock. Each
// write says so as ErrorAlmacen, the store keeps why until a write succeeds
// again, and a lock is waited for only as long as the thread allows.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "storage/ErrorAlmacen.h"
#include "storage/MapaStore.h"
#include "storage/conexion_bd.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "support/TmpfsPequeno.h"
#include "support/muestras.h"

namespace tarnel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test::mac_n;

constexpr std::int64_t T = 1742216400;

// Adds `cuantas` samples from `desde` and writes them as a download does.
void guardar_bloque(MapaStore& store, Dispositivo& d, std::int64_t desde, std::int64_t cuantas) {
  std::vector<std::int64_t> posiciones;
  for (std::int64_t p = desde; p < desde + cuantas; ++p) {
    d.datos_tree.agregar_dato(test::muestra(2816, T + 60 * p, true), p);
    posiciones.push_back(p);
  }
  store.guardar_datos(d, posiciones);
}

// What the window is told, in order.
struct Avisos {
  std::vector<std::optional<std::string>> recibidos;
  void escuchar(MapaStore& store) {
    store.observar_escritura([this](const std::optional<std::string>& fallo) { recibidos.push_back(fallo); });
  }
};

TEST(FallosEscritura, UnDiscoLlenoSeDiceUnaVezYSeOlvidaAlVolverAEscribir) {
  test::TmpfsPequeno disco(768);
  if (!disco.montado()) {
    GTEST_SKIP() << disco.motivo();
  }
  MapaStore store(disco / "tarnel.db");
  store.cargar();
  Avisos avisos;
  avisos.escuchar(store);
  auto d = std::make_shared<Dispositivo>();
  d->configuracion.mac = mac_n(1);
  store.put(mac_n(1), d);
  guardar_bloque(store, *d, 0, 100);

  disco.llenar();
  for (int intento = 0; intento < 2; ++intento) {
    try {
      guardar_bloque(store, *d, 100 + intento * 5000, 5000);
      ADD_FAILURE() << "a block was stored on a full disk";
    } catch (const ErrorAlmacen& e) {
      // Each operation's new connection fails to grow its shared-memory file
      // before it could run out of room in the log: SQLite says "disk I/O error".
      EXPECT_THAT(e.what(), ::testing::AnyOf(HasSubstr("database or disk is full"), HasSubstr("disk I/O error")));
      EXPECT_EQ(e.motivo(), "el disco está lleno");
    }
  }
  EXPECT_EQ(store.fallo_escritura(), "el disco está lleno");
  EXPECT_THAT(avisos.recibidos, ElementsAre(std::optional<std::string>("el disco está lleno")))
      << "told once, not at every refused write";

  disco.vaciar();
  guardar_bloque(store, *d, 10100, 10);
  EXPECT_EQ(store.fallo_escritura(), std::nullopt);
  EXPECT_THAT(avisos.recibidos, ElementsAre(std::optional<std::string>("el disco está lleno"), std::nullopt));

  // Nothing stored before the disk filled up was lost.
  MapaStore otra(disco / "tarnel.db");
  otra.cargar();
  ASSERT_NE(otra.obtener(mac_n(1)), nullptr);
  EXPECT_EQ(otra.obtener(mac_n(1))->datos_tree.size(), 110U);
}

TEST(FallosEscritura, UnSistemaDeFicherosDeSoloLecturaRechazaCadaEscritura) {
  test::TmpfsPequeno disco(1024);
  if (!disco.montado()) {
    GTEST_SKIP() << disco.motivo();
  }
  MapaStore store(disco / "tarnel.db");
  store.cargar();
  auto d = std::make_shared<Dispositivo>();
  d->configuracion.mac = mac_n(1);
  store.put(mac_n(1), d);
  ASSERT_TRUE(disco.solo_lectura(true));
  EXPECT_THROW(store.guardar_dispositivo(*d), ErrorAlmacen);
  EXPECT_THROW(store.siguiente_nombre_dispositivo(), ErrorAlmacen);
  EXPECT_THROW(guardar_bloque(store, *d, 0, 10), ErrorAlmacen);
  ASSERT_TRUE(store.fallo_escritura());
  EXPECT_NE(*store.fallo_escritura(), "") << "a reason the window can show";
  ASSERT_TRUE(disco.solo_lectura(false));
  store.guardar_dispositivo(*d);
  EXPECT_EQ(store.fallo_escritura(), std::nullopt);
}

TEST(FallosEscritura, UnBloqueoAjenoSeEsperaLoQueElHiloPermiteYNoMas) {
  test::TempDir dir;
  MapaStore store(dir / "tarnel.db");
  store.cargar();
  auto d = std::make_shared<Dispositivo>();
  d->configuracion.mac = mac_n(1);
  store.put(mac_n(1), d);

  SQLite::Database otro(dir / "tarnel.db", SQLite::OPEN_READWRITE);
  otro.exec("BEGIN IMMEDIATE");
  auto reloj = std::make_shared<test::ManualClock>();
  for (const double limite : {ESPERA_BLOQUEO_CORTA_S, 3.0}) {
    const EsperaBloqueo espera(limite, reloj);
    const double antes = reloj->monotonic();
    try {
      store.guardar_dispositivo(*d);
      ADD_FAILURE() << "written under another connection's lock";
    } catch (const ErrorAlmacen& e) {
      EXPECT_THAT(e.what(), HasSubstr("database is locked"));
      EXPECT_EQ(e.motivo(), "otro programa tiene bloqueada la base de datos");
    }
    EXPECT_GE(espera.esperado(), limite);
    EXPECT_LT(espera.esperado(), limite + 0.1);
    EXPECT_NEAR(reloj->monotonic() - antes, espera.esperado(), 1e-9);
  }
  otro.exec("COMMIT");
  const EsperaBloqueo espera(ESPERA_BLOQUEO_CORTA_S, reloj);
  store.guardar_dispositivo(*d);
  EXPECT_EQ(espera.esperado(), 0.0);
  EXPECT_EQ(store.fallo_escritura(), std::nullopt);
}

}  // namespace
}  // namespace tarnel

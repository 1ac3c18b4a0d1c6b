/*
 * Checks the service that joins the trail, the chain, the sealing key and the log. The fixture
 * links a store to the service's chain and collects log lines through a callback that may run on
 * the background thread, so lineas is touched only under mutex. One test verifies while samples
 * are being written, the other follows a seal from an unreadable key to a signed one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "audit/ServicioAuditoria.h"
#include "audit/registro_prueba.h"
#include "support/TempDir.h"
#include "support/eventually.h"
#include "support/muestras.h"

namespace tarnel {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::StartsWith;

class ServicioAuditoriaTest : public ::testing::Test {
 protected:
  ServicioAuditoriaTest()
      : servicio(dir / "tarnel.db", [this](const std::string& l) {
          const std::lock_guard lock(mutex);
          lineas.push_back(l);
        }, test::autor_prueba()) {
    store = std::make_unique<MapaStore>(dir / "tarnel.db");
    // Comes before the put below, so that the first sample already gets its link; otherwise
    // verification would find it in no block.
    store->seguir_muestras(servicio.cadena());
    store->cargar();
    auto d = std::make_shared<Dispositivo>();
    d->configuracion.mac = test::mac_n(1);
    d->datos_tree.agregar_dato(test::muestra(2816, 1742216400, true), 0);
    store->put(test::mac_n(1), d);
  }
  // Returns a copy made under the lock, so a test can examine it while the service goes on
  // logging.
  std::vector<std::string> log() {
    const std::lock_guard lock(mutex);
    return lineas;
  }

  test::TempDir dir;
  // The mutex and lineas stand before servicio because its callback uses both: they are built
  // earlier and destroyed later than the service.
  std::mutex mutex;
  std::vector<std::string> lineas;
  ServicioAuditoria servicio;
  std::unique_ptr<MapaStore> store;
};

TEST_F(ServicioAuditoriaTest, TheBackgroundCheckRunsBesideTheWritesAndHandsItsResult) {
  servicio.usar_clave({});
  std::optional<ResultadoVerificacion> recibido;
  // Guards recibido, which the callback fills from another thread.
  std::mutex m;
  servicio.verificar_en_segundo_plano([&](const ResultadoVerificacion& r) {
    const std::lock_guard lock(m);
    recibido = r;
  });
  // The engine goes on storing meanwhile.
  for (std::int64_t p = 1; p < 50; ++p) {
    const auto lock = store->bloquear();
    auto d = store->obtener(test::mac_n(1));
    d->datos_tree.agregar_dato(test::muestra(2816, 1742216400 + 60 * p, true), p);
    store->guardar_datos(*d, std::vector<std::int64_t>{p});
  }
  ASSERT_TRUE(test::eventually([&] { return servicio.ultima_verificacion().has_value(); }));
  // Stops the service before recibido is read and before the locals captured by the callback go
  // out of scope.
  servicio.parar();
  {
    const std::lock_guard lock(m);
    ASSERT_TRUE(recibido);
    EXPECT_TRUE(recibido->integro());
  }
  EXPECT_THAT(log(), Contains(StartsWith("Verificación del registro | Registro íntegro: ")));
  EXPECT_THAT(log(), Contains("Sin clave de sellado | desconocido | los sellos irán sin firmar"));
}

TEST_F(ServicioAuditoriaTest, ASealWaitsForAKeyThatExistsButCannotBeRead) {
  servicio.usar_clave({.bytes = {}, .existe = true, .nueva = false, .error = "almacén bloqueado"});
  // A key that exists but cannot be read gives no seal, whereas having no key at all gives
  // unsigned ones.
  EXPECT_FALSE(servicio.sellar());
  servicio.al_cerrar();
  EXPECT_THAT(log(), Contains("Sello del registro no hecho | la clave de sellado no se puede leer"));
  std::vector<std::string> acciones;
  for (const auto& e : servicio.registro()->leer()) {
    acciones.push_back(e.accion);
  }
  // The close is noted even though its seal was not made.
  EXPECT_THAT(acciones, ElementsAre("cierre"));
  // With the key a seal is made and signed, and the new key is in the trail first.
  servicio.usar_clave({.bytes = std::vector<std::uint8_t>(32, 5), .existe = true, .nueva = true, .error = {}});
  const auto sello = servicio.sellar();
  ASSERT_TRUE(sello);
  EXPECT_TRUE(sello->firmado);
  // Index 0 is the earlier close, so the key's entry comes right after it and ahead of the seal.
  EXPECT_EQ(servicio.registro()->leer().at(1).accion, "clave_sellado");
  EXPECT_EQ(log().back(), linea_cabezas(sello->auditoria, sello->dispositivos));
}

}  // namespace
}  // namespace tarnel

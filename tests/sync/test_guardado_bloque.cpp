// Storing a downloaded page or fast batch while the store changes under the
// engine: the device deleted or given another identifier between the engine's
// store check and the write, and a database that refuses the write.

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <functional>
#include <span>

#include "MotorEnMemoria.h"
#include "foundations/constants.h"
#include "support/muestras.h"
#include "sync/comandos_registrador.h"

namespace tarnel::test {
namespace {

const std::string LOG_A = "19 03 11 00 00 01";

enum class Bloque { pagina, lote };

// A download from position 0 answered with one block: a page of 10 records
// (100 announced) or a whole batch of 234 (1000 announced).
class Descarga {
 public:
  Descarga(MotorEnMemoria& m, Bloque bloque) : m_(m), bloque_(bloque) {}

  std::int64_t puntero() const { return bloque_ == Bloque::pagina ? 100 : 1000; }
  std::int64_t muestras() const { return bloque_ == Bloque::pagina ? 10 : 234; }
  // The request that asks for the block at 0, as the logger receives it.
  Bytes solicitud(int id) const {
    return bloque_ == Bloque::pagina ? paquete_solicitud_datos(MAC_A, 0)
                                     : paquete_solicitud_lote_rapido(MAC_A, 0, puntero(), id, 6);
  }
  void responder(int id) {
    if (bloque_ == Bloque::pagina) {
      m_.recibir(paquete_registrador(ENVIAR_DATOS, MAC_A, registros_temperatura(0, 10)));
      return;
    }
    for (int i = 0; i < 6; ++i) {
      m_.recibir(paquete_registrador(ENVIAR_DATOS_RAPIDO, MAC_A,
                                     fragmento(id, i, registros_temperatura(std::int64_t{i} * 39, 39))));
    }
    m_.recibir(paquete_registrador(ENVIAR_FIN_DATOS_RAPIDO, MAC_A,
                                   fin_lote(id, 0, 6, 234, crc_de(registros_temperatura(0, 234)))));
  }

 private:
  MotorEnMemoria& m_;
  Bloque bloque_;
};

std::string nombre_bloque(Bloque b) { return b == Bloque::pagina ? "pagina" : "lote"; }

// ---- the device leaves the store while its block is on the way in ----

struct CasoSinDispositivo {
  const char* nombre;
  Bloque bloque;
  std::function<void(MapaStore&)> cambio;
  bool queda_en_mac_b;
};

class BloqueSinDispositivo : public testing::TestWithParam<CasoSinDispositivo> {};

TEST_P(BloqueSinDispositivo, ReleasesTheSessionSoThatOtherLoggersAreServed) {
  const CasoSinDispositivo& c = GetParam();
  MotorEnMemoria m;
  m.conectar();
  Descarga descarga(m, c.bloque);
  m.registrar(MAC_A, descarga.puntero());
  ASSERT_EQ(m.iniciar_descarga(MAC_A), descarga.solicitud(1));
  MapaStore& store = *m.store;
  m.manager->antes_de_guardar_bloque([&] { c.cambio(store); });

  descarga.responder(1);
  EXPECT_TRUE(m.logs.has("Descarga interrumpida | mac=" + LOG_A +
                         " | el dispositivo ya no esta guardado; se libera la sesion"));
  const auto s = m.manager->sesion();
  EXPECT_FALSE(s.b_sincronizando);
  EXPECT_EQ(s.ptr_dato_solicitado, -1);
  EXPECT_TRUE(m.enviados().empty());
  const auto cargado = m.recargar_store();
  EXPECT_FALSE(cargado->contiene(MAC_A));
  if (c.queda_en_mac_b) {
    ASSERT_TRUE(cargado->contiene(MAC_B));
    EXPECT_TRUE(cargado->obtener(MAC_B)->datos_tree.empty());
  }

  // The session is free for the next logger, without a watchdog step.
  m.manager->antes_de_guardar_bloque({});
  const Mac otro = mac_n(3);
  m.registrar(otro, 10);
  m.recibir(paquete_configuracion_de(ENVIAR_CONFIG, m.store->obtener(otro)->configuracion));
  EXPECT_TRUE(m.logs.has("Sesion reservada para " + otro.to_string() + "; esperando ACK"));
}

const auto borrar = [](MapaStore& store) { store.remove(MAC_A); };
const auto reasignar = [](MapaStore& store) { store.reasignar_mac(MAC_A, MAC_B); };

INSTANTIATE_TEST_SUITE_P(
    Cambios, BloqueSinDispositivo,
    testing::Values(CasoSinDispositivo{"pagina_borrado", Bloque::pagina, borrar, false},
                    CasoSinDispositivo{"pagina_otro_identificador", Bloque::pagina, reasignar, true},
                    CasoSinDispositivo{"lote_borrado", Bloque::lote, borrar, false},
                    CasoSinDispositivo{"lote_otro_identificador", Bloque::lote, reasignar, true}),
    [](const testing::TestParamInfo<CasoSinDispositivo>& info) { return std::string(info.param.nombre); });

// ---- the database refuses the block ----

class BloqueRechazado : public testing::TestWithParam<Bloque> {};

TEST_P(BloqueRechazado, IsTakenOutOfTheTreeAgainAndAskedForAtTheNextDownload) {
  MotorEnMemoria m;
  m.conectar();
  Descarga descarga(m, GetParam());
  const auto d = m.registrar(MAC_A, descarga.puntero());
  // A sample held already inside the block's range, which the block replaces.
  const DatoT antiguo = muestra(999, 1742216400, true);
  {
    const auto lock = m.store->bloquear();
    d->datos_tree.agregar_dato(antiguo, 5);
    const std::int64_t posicion = 5;
    m.store->guardar_datos(*d, std::span(&posicion, 1));
  }
  {
    SQLite::Database bd(m.store->ruta_bd(), SQLite::OPEN_READWRITE);
    bd.exec("CREATE TRIGGER rechazo BEFORE INSERT ON muestras BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
  }
  ASSERT_EQ(m.iniciar_descarga(MAC_A), descarga.solicitud(1));

  descarga.responder(1);
  EXPECT_TRUE(m.logs.has("Error al guardar las muestras 0-" + std::to_string(descarga.muestras() - 1) +
                         " | mac=" + LOG_A + " | disco lleno | se volveran a pedir en la proxima sincronizacion"));
  {
    const auto lock = m.store->bloquear();
    ASSERT_EQ(d->datos_tree.size(), 1U);
    EXPECT_EQ(d->datos_tree.obtener(5)->temperatura, 999);
  }
  EXPECT_FALSE(m.manager->b_sincronizando());
  EXPECT_TRUE(m.enviados().empty());

  {
    SQLite::Database bd(m.store->ruta_bd(), SQLite::OPEN_READWRITE);
    bd.exec("DROP TRIGGER rechazo");
  }
  EXPECT_EQ(m.iniciar_descarga(MAC_A), descarga.solicitud(2));
  descarga.responder(2);
  EXPECT_EQ(m.recargar_store()->obtener(MAC_A)->datos_tree.size(), static_cast<std::size_t>(descarga.muestras()));
}

INSTANTIATE_TEST_SUITE_P(Bloques, BloqueRechazado, testing::Values(Bloque::pagina, Bloque::lote),
                         [](const testing::TestParamInfo<Bloque>& info) { return nombre_bloque(info.param); });

}  // namespace
}  // namespace tarnel::test

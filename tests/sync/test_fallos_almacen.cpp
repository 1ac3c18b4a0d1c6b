// Packets handled while the database refuses writes (another program holds
// its lock, the disk is full): each refusal is logged as a storage error, the
// receiver's connection stays, nothing waits long on the reader thread, and
// the block the database refused is asked for again once it takes writes.

#include <SQLiteCpp/SQLiteCpp.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MotorEnMemoria.h"
#include "foundations/constants.h"
#include "storage/conexion_bd.h"
#include "support/TmpfsPequeno.h"
#include "support/eventually.h"
#include "sync/comandos_registrador.h"

namespace tarnel::test {
namespace {

using ::testing::HasSubstr;

const std::string LOG_A = "19 03 11 00 00 01";

// What the database does to the engine's writes in each case.
class Fallo {
 public:
  virtual ~Fallo() = default;
  virtual void empezar() = 0;
  virtual void terminar() = 0;
  // The engine's text of the refusal, as it reaches the log.
  virtual std::vector<std::string> textos() const = 0;
};

class BloqueoAjeno final : public Fallo {
 public:
  explicit BloqueoAjeno(const std::filesystem::path& bd) : bd_(bd) {}
  void empezar() override {
    otro_ = std::make_unique<SQLite::Database>(bd_, SQLite::OPEN_READWRITE);
    otro_->exec("BEGIN IMMEDIATE");
  }
  void terminar() override { otro_.reset(); }
  std::vector<std::string> textos() const override { return {"database is locked"}; }

 private:
  std::filesystem::path bd_;
  std::unique_ptr<SQLite::Database> otro_;
};

class DiscoLleno final : public Fallo {
 public:
  explicit DiscoLleno(TmpfsPequeno& disco) : disco_(disco) {}
  void empezar() override { disco_.llenar(); }
  void terminar() override { disco_.vaciar(); }
  std::vector<std::string> textos() const override { return {"database or disk is full", "disk I/O error"}; }

 private:
  TmpfsPequeno& disco_;
};

// A check-in, its ACK and one page, all through the receiver and read by the
// connection's own reader thread, with the database refusing every write.
void descarga_con_escrituras_rechazadas(MotorEnMemoria& m, Fallo& fallo) {
  m.conectar();
  const auto conexion = m.manager->conn();
  m.registrar(MAC_A, 20);
  Configuracion c;
  {
    const auto lock = m.store->bloquear();
    c = m.store->obtener(MAC_A)->configuracion;
  }
  fallo.empezar();
  const double dormido_antes = m.reloj->slept();
  const auto contiene_texto = [&](const std::string& linea) {
    for (const auto& t : fallo.textos()) {
      if (linea.find(t) != std::string::npos) {
        return true;
      }
    }
    return false;
  };
  const auto linea = [&](const std::string& prefijo) {
    return eventually([&] {
      for (const auto& l : m.logs.all()) {
        if (l.starts_with(prefijo) && contiene_texto(l)) {
          return true;
        }
      }
      return false;
    });
  };

  m.receptor.send_packet(paquete_configuracion_de(ENVIAR_CONFIG, c));
  ASSERT_TRUE(linea("Error al guardar el dispositivo | mac=" + LOG_A + " | ")) << "the check-in's device row";
  ASSERT_TRUE(eventually([&] { return m.logs.has("Sesion reservada para " + LOG_A + "; esperando ACK"); }));
  m.receptor.send_packet(paquete_registrador(CMD_ACK, MAC_A));
  ASSERT_TRUE(eventually([&] {
    return m.logs.has("Solicitud de datos enviado | mac=" + LOG_A + " | ptr=0 | timeout=10 s");
  })) << "the download starts although the sync time could not be stored";
  m.receptor.send_packet(paquete_registrador(ENVIAR_DATOS, MAC_A, registros_temperatura(0, 10)));
  ASSERT_TRUE(linea("Error al guardar las muestras 0-9 | mac=" + LOG_A + " | "));
  ASSERT_TRUE(eventually([&] { return !m.manager->b_sincronizando(); }));

  EXPECT_EQ(m.manager->conn(), conexion) << "the receiver's connection was not taken for dead";
  for (const auto& l : m.logs.all()) {
    EXPECT_THAT(l, ::testing::Not(HasSubstr("Se reiniciara la conexion"))) << l;
  }
  {
    const auto lock = m.store->bloquear();
    EXPECT_TRUE(m.store->obtener(MAC_A)->datos_tree.empty()) << "a refused block is not held as downloaded";
  }
  // Each write gave up after the short wait: never 30 s on the reader thread.
  EXPECT_LE(m.reloj->slept() - dormido_antes, 8 * ESPERA_BLOQUEO_CORTA_S);

  fallo.terminar();
  m.enviados();
  m.receptor.send_packet(paquete_configuracion_de(ENVIAR_CONFIG, c));
  ASSERT_TRUE(eventually([&] { return m.logs.count("Sesion reservada para " + LOG_A + "; esperando ACK") == 2; }));
  m.receptor.send_packet(paquete_registrador(CMD_ACK, MAC_A));
  ASSERT_TRUE(eventually([&] {
    return m.logs.count("Solicitud de datos enviado | mac=" + LOG_A + " | ptr=0 | timeout=10 s") == 2;
  })) << "the refused block is asked for again";
  m.receptor.send_packet(paquete_registrador(ENVIAR_DATOS, MAC_A, registros_temperatura(0, 10)));
  ASSERT_TRUE(eventually([&] { return m.logs.has_prefix("Pagina aceptada y guardada 0-9 | "); }));
  EXPECT_EQ(m.recargar_store()->obtener(MAC_A)->datos_tree.size(), 10U);
  EXPECT_EQ(m.store->fallo_escritura(), std::nullopt);
}

TEST(FallosAlmacen, OtroProgramaConElBloqueoDeEscritura) {
  MotorEnMemoria m;
  BloqueoAjeno fallo(m.store->ruta_bd());
  descarga_con_escrituras_rechazadas(m, fallo);
}

TEST(FallosAlmacen, DiscoLleno) {
  TmpfsPequeno disco(1024);
  if (!disco.montado()) {
    GTEST_SKIP() << disco.motivo();
  }
  MotorEnMemoria m(std::nullopt, disco.path());
  DiscoLleno fallo(disco);
  descarga_con_escrituras_rechazadas(m, fallo);
}

}  // namespace
}  // namespace tarnel::test

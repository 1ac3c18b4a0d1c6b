// tarnel-exportar --verificar with the installation's key in the user's real
// Secret Service (with-keyring.sh): the signatures of the seals are checked.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include <SQLiteCpp/Database.h>

#include "audit/CadenaBloques.h"
#include "audit/Sellador.h"
#include "notify/ClaveSellado.h"
#include "notify/SecretServiceStore.h"
#include "storage/MapaStore.h"
#include "support/TempDir.h"
#include "support/file_bytes.h"
#include "support/muestras.h"
#include "support/build_tree.h"

namespace tarnel {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

struct Salida {
  int codigo = -1;
  std::string texto;
};

// Runs the exporter as a separate process through the shell and hands back its exit code and
// everything it printed. Standard output and error share one file, kept beside the data folder and
// not inside it, so the run adds nothing to what is being checked. The single quotes let paths
// hold blanks.
Salida verificar(const std::filesystem::path& datos) {
  const auto fichero = datos.parent_path() / "salida.txt";
  const std::string orden = std::string("'") + test::in_build_tree(TARNEL_EXPORTAR).string() + "' --verificar --datos '" + datos.string() + "' >'" +
                            fichero.string() + "' 2>&1 </dev/null";
  const int estado = std::system(orden.c_str());
  // system() gives a wait status, not an exit code. A run that did not exit normally becomes -1,
  // which cannot pass for the 0 or 1 the test expects.
  return {WIFEXITED(estado) ? WEXITSTATUS(estado) : -1, test::file_bytes(fichero)};
}

TEST(VerificarConClave, TheSealsAreCheckedWithTheKeyOfTheSecretStore) {
  test::TempDir dir;
  const auto datos = dir / "datos";
  std::filesystem::create_directories(datos);
  const auto registro = std::make_shared<RegistroAuditoria>(datos / "tarnel.db", AutorAuditoria{"ana", "", "pc"});
  const auto clave = ClaveSellado(datos, std::make_shared<SecretServiceStore>()).obtener_o_crear();
  ASSERT_TRUE(clave.clave) << clave.error.value_or("");
  {
    // The block ends the store's life before anything is sealed, so the sample is already in the
    // database and its blocks in the log.
    MapaStore store(datos / "tarnel.db");
    store.seguir_muestras(std::make_shared<CadenaBloques>(registro));
    store.cargar();
    auto d = std::make_shared<Dispositivo>();
    d->configuracion.mac = test::mac_n(1);
    d->datos_tree.agregar_dato(test::muestra(2816, 1742216400, true), 0);
    store.put(test::mac_n(1), d);
  }
  // The key is registered before the first seal. The seal that follows is the one the report calls
  // 2, the same number as the row deleted further down.
  const Sellador sellador(registro, Sellador::Firma::con_clave, *clave.clave);
  sellador.registrar_clave();
  sellador.sellar();
  const auto intacto = verificar(datos);
  EXPECT_EQ(intacto.codigo, 0) << intacto.texto;
  EXPECT_THAT(intacto.texto, HasSubstr("\nCabezas firmadas con la clave de este equipo hasta el sello 2 del "));

  // Made again by someone with the file but another key: the signature gives it away.
  {
    SQLite::Database bd(datos / "tarnel.db", SQLite::OPEN_READWRITE);
    bd.exec("DROP TRIGGER auditoria_sin_borrados; DELETE FROM auditoria WHERE id = 2");
  }
  // Thirty-two bytes of value 1 make a well-formed key that differs from the kept one, so a seal
  // exists again and only its signature can betray it.
  Sellador(registro, Sellador::Firma::con_clave, std::vector<std::uint8_t>(32, 1)).sellar();
  const auto rehecho = verificar(datos);
  EXPECT_EQ(rehecho.codigo, 1);
  EXPECT_THAT(rehecho.texto, StartsWith("el sello 2 del "));
  EXPECT_THAT(rehecho.texto, HasSubstr(" no lleva la firma de la clave de este equipo"));
}

}  // namespace
}  // namespace tarnel

// The temporary file beside its destination: renamed into place when
// confirmed, removed otherwise.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "foundations/FicheroTemporal.h"
#include "support/TempDir.h"

namespace tarnel {
namespace {

TEST(FicheroTemporal, ConfirmaOBorra) {
  test::TempDir dir;
  const auto destino = dir / "libro.xlsx";
  std::filesystem::path temporal;
  {
    // The inner scope ends without confirmar(), so the destructor must remove the half-written
    // file and leave no destination behind.
    FicheroTemporal f(destino);
    temporal = f.ruta();
    EXPECT_EQ(temporal.parent_path(), dir.path());
    std::ofstream(temporal) << "a medias";
  }
  EXPECT_FALSE(std::filesystem::exists(temporal));
  EXPECT_FALSE(std::filesystem::exists(destino));
  {
    FicheroTemporal f(destino);
    std::ofstream(f.ruta()) << "completo";
    // After confirming, the temporary path no longer exists while f is still alive, so the rename
    // happens here and not in the destructor.
    f.confirmar();
    EXPECT_FALSE(std::filesystem::exists(f.ruta()));
  }
  std::ifstream leido(destino);
  std::string texto;
  leido >> texto;
  EXPECT_EQ(texto, "completo");
}

TEST(FicheroTemporal, NombreConPrefijo) {
  test::TempDir dir;
  const FicheroTemporal f(dir / "mapa_python.json", "mapa_python_");
  const std::string nombre = f.ruta().filename().string();
  EXPECT_EQ(f.ruta().parent_path(), dir.path());
  // rfind with position 0 can match just at the start, which makes it a prefix test.
  EXPECT_EQ(nombre.rfind("mapa_python_", 0), 0u) << nombre;
  EXPECT_EQ(nombre.substr(nombre.size() - 4), ".tmp") << nombre;
  // Something must stand between the prefix and ".tmp", beyond the fixed parts of the name.
  EXPECT_GT(nombre.size(), std::string("mapa_python_.tmp").size()) << nombre;
}

}  // namespace
}  // namespace tarnel

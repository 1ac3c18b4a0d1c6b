#include <gtest/gtest.h>

#include <fstream>

#include "reports/FicheroTemporal.h"
#include "reports/nombre_fichero.h"
#include "support/TempDir.h"

namespace tarnel {
namespace {

TEST(NombreFichero, Seguro) {
  const std::pair<std::string, std::string> casos[] = {
      {"Camara 1", "Camara 1"},
      {"../x:y", ".._x_y"},
      {"a<b>c:d\"e/f\\g|h?i*j", "a_b_c_d_e_f_g_h_i_j"},
      {std::string("tab\there\x01\x7f", 11), "tab_here___"},  // NUL included
      {"fin. . ", "fin"},
      {"..", "respaldo"},
      {".", "respaldo"},
      {"", "respaldo"},
      {" . ", "respaldo"},
      {"...x", "...x"},
      {"Cámara fría ñ", "Cámara fría ñ"},
  };
  for (const auto& [entrada, salida] : casos) {
    EXPECT_EQ(nombre_fichero_seguro(entrada, "respaldo"), salida) << entrada;
  }
}

TEST(FicheroTemporal, ConfirmaOBorra) {
  test::TempDir dir;
  const auto destino = dir / "libro.xlsx";
  std::filesystem::path temporal;
  {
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
    f.confirmar();
    EXPECT_FALSE(std::filesystem::exists(f.ruta()));
  }
  std::ifstream leido(destino);
  std::string texto;
  leido >> texto;
  EXPECT_EQ(texto, "completo");
}

}  // namespace
}  // namespace tarnel

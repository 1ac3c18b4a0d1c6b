#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tarnel

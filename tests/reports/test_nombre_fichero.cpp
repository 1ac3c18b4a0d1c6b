/*
 * Checks how device names turn into file names that can share one folder. nombre_fichero_seguro
 * cleans a single name or returns the given fallback, nombre_base_exportacion compares the cleaned
 * name with those of the registered devices, and exportar_csv builds its file name from the
 * result. The order of the registered list matters: the earlier of two equal names keeps the plain
 * form.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "muestras_prueba.h"
#include "reports/csv_export.h"
#include "reports/nombre_fichero.h"
#include "support/TempDir.h"
#include "support/file_bytes.h"

namespace tarnel {
namespace {

TEST(NombreFichero, Seguro) {
  // Trailing dots and blanks are cut while leading dots stay, so "fin. . " gives "fin" and "...x"
  // is kept. A name cut down to nothing takes the fallback.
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

std::shared_ptr<Dispositivo> con_nombre(std::uint8_t n, std::string nombre) {
  // The second sample depends on n, so the exports of two devices can be told apart by their
  // temperatures.
  auto d = std::make_shared<Dispositivo>(test::dispositivo_prueba(
      TIPO_DISPOSITIVO_TEMPERATURA, false, {{0, 2560, 1740992400, true}, {1, 2560 + n, 1740992460, true}},
      std::move(nombre)));
  // The identifier in a file name shows each MAC byte as two decimal digits: n = 3 gives
  // 250317100003.
  d->configuracion.mac = Mac({25, 3, 17, 10, 0, n});
  return d;
}

TEST(NombreFichero, TheLaterOfTwoEqualNamesGetsItsIdentifier) {
  const std::vector<std::shared_ptr<Dispositivo>> registrados = {
      con_nombre(1, "Sala/1"), con_nombre(2, "Otra"), con_nombre(3, "Sala:1"), con_nombre(4, "SALA_1"),
      con_nombre(5, "Otra ")};
  // Names are compared after cleaning and without regard to case, so "SALA_1" clashes with
  // "Sala/1" but keeps its own capitals.
  const std::string esperados[] = {"Sala_1", "Otra", "Sala_1 (250317100003)", "SALA_1 (250317100004)",
                                   "Otra (250317100005)"};
  for (std::size_t i = 0; i < registrados.size(); ++i) {
    EXPECT_EQ(nombre_base_exportacion(*registrados[i], registrados), esperados[i]);
  }
  // A device not among them is told apart from all of them.
  EXPECT_EQ(nombre_base_exportacion(*con_nombre(9, "sala|1"), registrados), "sala_1 (250317100009)");
  EXPECT_EQ(nombre_base_exportacion(*con_nombre(9, "Cocina"), registrados), "Cocina");
}

TEST(NombreFichero, TwoDevicesWithTheSameFileNameWriteTwoFiles) {
  const test::TempDir dir;
  const std::vector<std::shared_ptr<Dispositivo>> registrados = {con_nombre(1, "Sala/1"), con_nombre(2, "Sala:1")};
  const auto primero = exportar_csv(*registrados[0], dir.path(), nullptr, registrados);
  const auto segundo = exportar_csv(*registrados[1], dir.path(), nullptr, registrados);
  ASSERT_EQ(primero, std::vector{dir / "Sala_1 - datos.csv"});
  ASSERT_EQ(segundo, std::vector{dir / "Sala_1 (250317100002) - datos.csv"});
  EXPECT_NE(test::file_bytes(primero[0]).find(";20.0ºC;"), std::string::npos);
  EXPECT_NE(test::file_bytes(segundo[0]).find(";20.01ºC;"), std::string::npos);
}

}  // namespace
}  // namespace tarnel

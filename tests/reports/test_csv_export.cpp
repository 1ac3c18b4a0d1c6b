/*
 * Checks the CSV export by comparing whole files byte for byte, so separators, line ends, units
 * and empty fields are all fixed by the expected text. The export tests build a device in memory,
 * write it into a temporary folder and read the file back. The last test calls campo_csv directly
 * for the quoting rules.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "muestras_prueba.h"
#include "reports/csv_export.h"
#include "support/TempDir.h"
#include "support/file_bytes.h"

namespace tarnel {
namespace {

using test::dispositivo_prueba;

constexpr std::int64_t T0 = 1740992400;  // 03/03/2025 10:00:00 in Madrid
constexpr std::int64_t MIN = 60;
// The three leading bytes are the UTF-8 byte order mark. A hex escape swallows every hex digit
// after it, so \xBF ends only because P is not one.
const std::string CABECERA = "\xEF\xBB\xBFPosicion;Fecha-Hora;Temperatura;Humedad;Timestamp real;Marca nuevo periodo\r\n";

TEST(CsvExport, ContenidoByteAByte) {
  test::TempDir dir;
  Dispositivo device = dispositivo_prueba(TIPO_DISPOSITIVO_TEMP_HUM, false,
                                          {{0, 2560, T0 - MIN, true, 5000},
                                           {1, 2560, T0, true, 5025},
                                           {2, 32767, T0 + MIN, true, std::nullopt},
                                           {3, -26, -1, false, 4000},
                                           {4, 2600, T0 + 3 * MIN, true, 65535},
                                           {5, 0, -2, false, std::nullopt, true},
                                           {6, 2560, -1, false, std::nullopt}});
  const auto rutas = exportar_csv(device, dir.path());
  ASSERT_EQ(rutas, std::vector<std::filesystem::path>{dir / "Camara 1 - datos.csv"});
  // Positions 0, 5 (a period mark) and 6 (no time, and no later one) give no row. Position 3 has
  // no time either, but lies between 10:01 and 10:03, so it gets 10:02 and False. Its raw -26 is
  // -0.203125, written as -0.21: the cut goes downwards, not towards zero.
  EXPECT_EQ(test::file_bytes(rutas[0]), CABECERA +
                                            "1;03/03/2025 10:00:00;20.0ºC;50.25%;True;False\r\n"
                                            "2;03/03/2025 10:01:00;Error sensor;;True;False\r\n"
                                            "3;03/03/2025 10:02:00;-0.21ºC;40.0%;False;False\r\n"
                                            "4;03/03/2025 10:03:00;20.31ºC;;True;False\r\n");
}

TEST(CsvExport, MuestraReconstruidaSinNota) {
  test::TempDir dir;
  Dispositivo device = dispositivo_prueba(TIPO_DISPOSITIVO_TEMPERATURA, true,
                                          {{126, 2560, T0 - MIN}, {127, 2560, T0}, {128, 9000, T0 + 50 * MIN},
                                           {129, 2816, T0 + 2 * MIN}});
  // Position 128 is replaced by the mean of its neighbours: (2560 + 2816) / 2 = 2688, or 21.0, at
  // 10:01.
  EXPECT_EQ(test::file_bytes(exportar_csv(device, dir.path()).at(0)),
            CABECERA +
                "127;03/03/2025 10:00:00;20.0ºC;;True;False\r\n"
                "128;03/03/2025 10:01:00;21.0ºC;;False;False\r\n"
                "129;03/03/2025 10:02:00;22.0ºC;;True;False\r\n");
}

TEST(CsvExport, SinMuestrasSoloCabeceraYNombrePorIdentificador) {
  test::TempDir dir;
  Dispositivo device = dispositivo_prueba(TIPO_DISPOSITIVO_TEMPERATURA, false, {}, std::nullopt);
  const auto rutas = exportar_csv(device, dir.path());
  ASSERT_EQ(rutas.size(), 1u);
  EXPECT_EQ(rutas[0], dir / "250317100001 - datos.csv");
  EXPECT_EQ(test::file_bytes(rutas[0]), CABECERA);
}

TEST(CsvExport, ReemplazaYFallaSinRestos) {
  test::TempDir dir;
  Dispositivo device = dispositivo_prueba(TIPO_DISPOSITIVO_TEMPERATURA, false, {}, std::string("a/b"));
  { std::ofstream(dir / "a_b - datos.csv") << "viejo"; }
  EXPECT_EQ(test::file_bytes(exportar_csv(device, dir.path()).at(0)), CABECERA);

  std::filesystem::remove(dir / "a_b - datos.csv");
  // A folder with something in it cannot be replaced by a file, so the export has to fail and
  // leave nothing beside it.
  std::filesystem::create_directories(dir / "a_b - datos.csv" / "x");
  EXPECT_THROW(exportar_csv(device, dir.path()), std::runtime_error);
  std::vector<std::string> quedan;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    quedan.push_back(e.path().filename().string());
  }
  EXPECT_EQ(quedan, std::vector<std::string>{"a_b - datos.csv"});
}

// A semicolon, a quote or either line break character calls for quotes; inner quotes are doubled.
TEST(CsvExport, Comillas) {
  const std::pair<std::string, std::string> casos[] = {
      {"20.0ºC", "20.0ºC"}, {"", ""}, {"a;b", "\"a;b\""}, {"di \"x\"", "\"di \"\"x\"\"\""},
      {"l1\nl2", "\"l1\nl2\""}, {"l1\rl2", "\"l1\rl2\""},
  };
  for (const auto& [entrada, salida] : casos) {
    EXPECT_EQ(campo_csv(entrada), salida) << entrada;
  }
}

}  // namespace
}  // namespace tarnel

// Settings files read whole, but never a huge or absurdly nested one.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "foundations/lectura_fichero.h"
#include "support/TempDir.h"

namespace tarnel {
namespace {

TEST(LecturaFichero, ProfundidadDelJson) {
  struct Caso {
    std::string texto;
    int profundidad;
  };
  const std::vector<Caso> casos = {
      {"42", 0},
      {"{}", 1},
      {R"({"debug": {"x": 1, "y": [2, 3]}})", 3},
      {R"(["[[[[", "\"{{{", "\\"])", 1},  // brackets and escaped quotes inside texts
      {"[[]][[[]]]", 3},
      {"]]]][", 1},  // stray closings never go below zero
      {std::string(150000, '['), 150000},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(profundidad_json(caso.texto), caso.profundidad) << caso.texto.substr(0, 40);
  }
}

TEST(LecturaFichero, AjustesGrandesOAnidadosSeRechazanSinLeerlos) {
  test::TempDir dir;
  const auto ruta = dir / "ajustes.json";
  const auto escribir = [&](const std::string& texto) { std::ofstream(ruta, std::ios::binary) << texto; };

  EXPECT_FALSE(leer_json_ajustes(dir / "no-existe.json"));

  const std::string normal = R"({"usuario": {"x": 10, "y": 20}})";
  escribir(normal);
  EXPECT_EQ(leer_json_ajustes(ruta), normal);

  // Exactly the limit is read, one byte more is not.
  std::string justo = "[" + std::string(LIMITE_FICHERO_AJUSTES - 2, ' ') + "]";
  escribir(justo);
  EXPECT_EQ(leer_json_ajustes(ruta)->size(), LIMITE_FICHERO_AJUSTES);
  escribir(justo + " ");
  try {
    leer_json_ajustes(ruta);
    ADD_FAILURE() << "a file over the limit was read";
  } catch (const FicheroRechazado& e) {
    EXPECT_STREQ(e.what(), "ocupa más de 1 MB; no parece un fichero de ajustes y no se lee");
  }

  escribir(std::string(150000, '['));
  try {
    leer_json_ajustes(ruta);
    ADD_FAILURE() << "a file nested 150,000 deep was read";
  } catch (const FicheroRechazado& e) {
    EXPECT_STREQ(e.what(), "anida más de 64 niveles; no parece un fichero de ajustes y no se lee");
  }
  escribir(std::string(PROFUNDIDAD_MAXIMA_JSON_AJUSTES, '[') + std::string(PROFUNDIDAD_MAXIMA_JSON_AJUSTES, ']'));
  EXPECT_TRUE(leer_json_ajustes(ruta));

#ifndef _WIN32
  // A folder by the file's name opens on Linux and fails as leer_fichero does.
  std::filesystem::create_directory(dir / "carpeta.json");
  EXPECT_THROW(leer_json_ajustes(dir / "carpeta.json"), std::ios_base::failure);
#endif
}

}  // namespace
}  // namespace tarnel

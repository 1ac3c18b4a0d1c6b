// The one way every settings file is read and replaced; the files' own tests
// ("mqtt.json", "correo.json") show what each makes of it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/ObjetoAjustes.h"
#include "support/TempDir.h"
#include "support/TmpfsPequeno.h"
#include "support/file_bytes.h"

namespace tarnel {
namespace {

using ::testing::ElementsAre;

// Binary mode keeps the bytes exactly as given, and the temporary stream closes at the end of the
// statement, so the text is on file before a test reads it.
void poner(const std::filesystem::path& ruta, const std::string& texto) {
  std::ofstream(ruta, std::ios::binary | std::ios::trunc) << texto;
}

TEST(ObjetoAjustes, MembersAreTakenByTypeAndAbsentKeysLeaveTheDefaults) {
  test::TempDir carpeta;
  // A file that does not exist gives an empty result rather than an exception, unlike a path that
  // exists and cannot be read.
  EXPECT_FALSE(ObjetoAjustes::leer(carpeta / "ninguno.json", "Ajustes X"));

  // The three leading bytes are a UTF-8 byte order mark, which the reader has to accept before the
  // opening brace.
  poner(carpeta / "x.json", "\xEF\xBB\xBF" R"({"nombre": "sala", "otra": 1, "activo": true, "zeta": [], "n": 3})");
  const auto objeto = ObjetoAjustes::leer(carpeta / "x.json", "Ajustes X");
  ASSERT_TRUE(objeto);
  // Each variable starts with a value the file does not hold, so a member that was taken can be
  // told from one left alone.
  std::string nombre = "defecto";
  std::string ausente = "defecto";
  bool activo = false;
  objeto->texto("nombre", nombre);
  objeto->texto("ausente", ausente);
  objeto->booleano("activo", activo);
  EXPECT_EQ(nombre, "sala");
  EXPECT_EQ(ausente, "defecto");
  EXPECT_TRUE(activo);
  ASSERT_NE(objeto->valor("n"), nullptr);
  EXPECT_EQ(objeto->valor("n")->GetInt(), 3);
  EXPECT_EQ(objeto->valor("ausente"), nullptr);
  constexpr std::array<std::string_view, 3> CONOCIDAS = {"nombre", "activo", "n"};
  // File order and alphabetical order agree for these two keys, so this fixes the sequence without
  // telling which of them is the rule.
  EXPECT_THAT(objeto->claves_desconocidas(CONOCIDAS), ElementsAre("otra", "zeta"));
}

// Every refusal names the settings and the file, then why.
TEST(ObjetoAjustes, RefusalsNameTheSettingsAndTheFile) {
  // A null `leer` marks text that ObjetoAjustes::leer itself must refuse; otherwise the text loads
  // and the refusal comes from taking the member. `motivo` is the tail of the message.
  struct Caso {
    std::string texto;
    std::function<void(const ObjetoAjustes&)> leer;
    std::string motivo;
  };
  // The 70 nested arrays are well-formed JSON and not an object either, yet the reason expected is
  // the depth, 70 being over 64.
  const std::vector<Caso> casos = {
      {"no es JSON", nullptr, "no es un objeto JSON"},
      {"\"texto\"", nullptr, "no es un objeto JSON"},
      {std::string(70, '[') + std::string(70, ']'), nullptr,
       "anida más de 64 niveles; no parece un fichero de ajustes y no se lee"},
      {R"({"nombre": 7})",
       [](const ObjetoAjustes& o) {
         std::string s;
         o.texto("nombre", s);
       },
       "\"nombre\" debe ser un texto"},
      {R"({"activo": "si"})",
       [](const ObjetoAjustes& o) {
         bool b = false;
         o.booleano("activo", b);
       },
       "\"activo\" debe ser true o false"},
  };
  test::TempDir carpeta;
  const auto ruta = carpeta / "x.json";
  for (const auto& caso : casos) {
    poner(ruta, caso.texto);
    try {
      const auto objeto = ObjetoAjustes::leer(ruta, "Ajustes X");
      ASSERT_TRUE(objeto) << caso.texto;
      // Stops a case that should have failed on loading from calling an empty std::function, whose
      // std::bad_function_call the handler below would not catch.
      ASSERT_TRUE(caso.leer) << caso.texto;
      caso.leer(*objeto);
      ADD_FAILURE() << caso.texto;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "Ajustes X no válidos en " + ruta.string() + ": " + caso.motivo) << caso.texto;
    }
  }
  // The file must go before a directory can take its name.
  std::filesystem::remove(ruta);
  std::filesystem::create_directory(ruta);
  EXPECT_THROW(ObjetoAjustes::leer(ruta, "Ajustes X"), std::runtime_error);
}

TEST(ObjetoAjustes, WritingMakesTheFolderAndEndsTheTextWithANewline) {
  test::TempDir carpeta;
  const auto ruta = carpeta / "sub" / "x.json";
  ObjetoAjustes::escribir(ruta, R"({"a": 1})");
  EXPECT_EQ(test::file_bytes(ruta), "{\"a\": 1}\n");
  ObjetoAjustes::escribir(ruta, "{}");
  EXPECT_EQ(test::file_bytes(ruta), "{}\n");
  // One entry after two writes: the second replaced the first and left no other file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ruta.parent_path()), {}), 1);
}

// A full disk: the write is refused and the settings saved before stay whole.
TEST(ObjetoAjustes, AWriteThatCannotFinishLeavesTheOldFile) {
  test::TmpfsPequeno disco(64);
  if (!disco.montado()) {
    GTEST_SKIP() << disco.motivo();
  }
  const auto ruta = disco / "x.json";
  ObjetoAjustes::escribir(ruta, R"({"a": 1})");
  disco.llenar();
  try {
    ObjetoAjustes::escribir(ruta, "{\"a\": \"" + std::string(256 * 1024, 'b') + "\"}");
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "No se pudo escribir " + ruta.string());
  }
  disco.vaciar();
  EXPECT_EQ(test::file_bytes(ruta), "{\"a\": 1}\n");
  // The failed write left no partial file next to the old one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disco.path()), {}), 1);
}

}  // namespace
}  // namespace tarnel

// The Telegram files read and written without the network: provisioning map,
// subscribers, the plain token file of earlier installations, the subscription code.

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "foundations/Mac.h"
#include "foundations/lectura_fichero.h"
#include "notify/CodigoAlta.h"
#include "notify/FicheroTokenLocal.h"
#include "notify/ListaRegistrados.h"
#include "notify/MapaTokens.h"
#include "notify/SecretServiceStore.h"
#include "notify/texto.h"
#include "support/TempDir.h"

namespace tarnel::test {
namespace {

// Checks the text and JSON files behind the Telegram setup by putting raw bytes in a temporary
// folder, calling the class under test and comparing the value it returns or the exact bytes it
// leaves on disk. Tables pair an input with its expected result, and the loops over file contents
// rewrite one path, so every case starts by replacing the previous content. The cases also fix how
// each reader answers bad input: an empty list, no value, a fault text or an exception. Callers
// can tell these apart, so changing one for another changes the contract.
std::uint64_t clave(const char* decimal) { return Mac::from_decimal_string(decimal).to_long(); }

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the code under test opens it. Binary mode keeps bytes such as \r\n and \xff as given.
void escribir(const std::filesystem::path& ruta, const std::string& contenido) {
  std::ofstream(ruta, std::ios::binary) << contenido;
}

TEST(MapaTokensTest, ReadsThreeFieldsPerLineAndSkipsTheRest) {
  MapaTokens::Mapa mapa;
  // The adjacent literals form one text. 250317000001 is stored first with 1:aaa and then replaced
  // by 1:zzz from the last line, which has no line break; with two lines rejected and the blank
  // ones skipped, three keys remain.
  MapaTokens::leer_texto(
      "250317000001 Uno_bot 1:aaa\n"
      "250317000002\tDos_bot \t 2:bbb  sobra  mas\r\n"
      "250317000003 Tres_bot\n"          // two fields
      "25031700000A Cuatro_bot 4:ddd\n"  // not an identifier
      "\n   \n"
      "1 Corto_bot 5:eee\n"  // completed with zeros on the left
      "250317000001 Uno\xff_bot 1:zzz",  // a later entry wins; the bad byte is dropped
      mapa);
  EXPECT_EQ(mapa.size(), 3U);
  EXPECT_EQ(mapa.at(clave("250317000001")), (Token{"Uno_bot", "1:zzz"}));
  EXPECT_EQ(mapa.at(clave("250317000002")), (Token{"Dos_bot", "2:bbb"}));
  EXPECT_EQ(mapa.at(clave("000000000001")), (Token{"Corto_bot", "5:eee"}));
}

TEST(MapaTokensTest, TheResourceFolderWinsOverTheDataFolder) {
  TempDir dir;
  escribir(dir / "datos.txt", "250317000001 Datos_bot 1:a\n250317000002 Solo_bot 2:b\n");
  escribir(dir / "recursos.txt", "250317000001 Recurso_bot 1:r\n");
  // Order decides: a later path overrides an earlier one key by key, so 250317000002, present only
  // in the first file, survives. The third path does not exist and must add nothing without
  // failing.
  const auto mapa = MapaTokens::leer({dir / "datos.txt", dir / "recursos.txt", dir / "ninguno.txt"});
  EXPECT_EQ(mapa.at(clave("250317000001")).name, "Recurso_bot");
  EXPECT_EQ(mapa.at(clave("250317000002")).name, "Solo_bot");
}

TEST(ListaRegistradosTest, ReadsIdsAndFallsBackToEmpty) {
  struct Caso {
    const char* contenido;
    std::vector<std::int64_t> chats;
  };
  // Fractions are cut towards zero, so -3.5 gives -3 and not -4. One element that is not a number
  // empties the whole list: [1, "2"] does not yield 1.
  const std::vector<Caso> casos = {
      {"[\n  42,\n  -100123\n]", {42, -100123}},
      {"[]", {}},
      {"[7.9, -3.5]", {7, -3}},
      {"[1, \"2\"]", {}},
      {"[1, null]", {}},
      {"{\"a\": 1}", {}},
      {"[1, 2", {}},
      {"", {}},
  };
  TempDir dir;
  for (const auto& caso : casos) {
    escribir(dir / "lista.json", caso.contenido);
    EXPECT_EQ(ListaRegistrados::leer(dir / "lista.json"), caso.chats) << caso.contenido;
  }
  EXPECT_TRUE(ListaRegistrados::leer(dir / "ninguno.json").empty());
}

TEST(ListaRegistradosTest, SaysWhyAFileThatIsThereCannotBeRead) {
  struct Caso {
    std::string contenido;
    const char* fallo;
  };
  // Each oversized case must trip its own limit. 150000 brackets stay under 1 MB, so the depth
  // check answers; the two million blanks sit inside an otherwise valid empty list, so only its
  // size can reject it.
  const std::vector<Caso> casos = {
      {"[1, \"2\"]", "tiene un elemento que no es un número"},
      {"{\"a\": 1}", "no es una lista JSON"},
      {"[1, 2", "no es una lista JSON"},
      {"", "no es una lista JSON"},
      {std::string(150000, '['), "anida más de 64 niveles; no parece un fichero de ajustes y no se lee"},
      {"[" + std::string(2 * 1024 * 1024, ' ') + "]", "ocupa más de 1 MB; no parece un fichero de ajustes y no se lee"},
  };
  TempDir dir;
  for (const auto& caso : casos) {
    escribir(dir / "lista.json", caso.contenido);
    const auto lectura = ListaRegistrados::leer_comprobando(dir / "lista.json");
    EXPECT_TRUE(lectura.chats.empty()) << caso.fallo;
    EXPECT_EQ(lectura.fallo, std::optional<std::string>(caso.fallo));
  }
  escribir(dir / "lista.json", "[3]");
  EXPECT_EQ(ListaRegistrados::leer_comprobando(dir / "lista.json").fallo, std::nullopt);
  EXPECT_EQ(ListaRegistrados::leer_comprobando(dir / "ninguno.json").fallo, std::nullopt) << "absent is no fault";
}

TEST(ListaRegistradosTest, WritesOneIdPerLineWithTwoSpaces) {
  TempDir dir;
  // 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992. Reading it back
  // intact shows that ids stay 64-bit integers both ways.
  ListaRegistrados::escribir(dir / "lista.json", {42, -100123, 9007199254740993});
  EXPECT_EQ(leer_fichero(dir / "lista.json"), "[\n  42,\n  -100123,\n  9007199254740993\n]");
  EXPECT_EQ(ListaRegistrados::leer(dir / "lista.json"), (std::vector<std::int64_t>{42, -100123, 9007199254740993}));
  ListaRegistrados::escribir(dir / "lista.json", {});
  EXPECT_EQ(leer_fichero(dir / "lista.json"), "[]");
}

TEST(ListaRegistradosTest, AFailedWriteLeavesTheOldFile) {
  TempDir dir;
  ListaRegistrados::escribir(dir / "lista.json", {1});
  // A folder at the destination makes the first write fail; the second fails because its parent
  // folder is missing.
  std::filesystem::create_directory(dir / "carpeta.json");
  EXPECT_THROW(ListaRegistrados::escribir(dir / "carpeta.json", {2}), std::runtime_error);
  EXPECT_THROW(ListaRegistrados::escribir(dir / "no" / "existe.json", {2}), std::runtime_error);
  EXPECT_EQ(leer_fichero(dir / "lista.json"), "[\n  1\n]");
  // Only lista.json and carpeta.json may remain. A leftover temporary file, or a parent folder
  // created on the way, would raise the count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(FicheroTokenLocalTest, ReadsThePlainFormOfEarlierInstallations) {
  struct Caso {
    const char* contenido;
    std::optional<Token> bot;
  };
  // Only the first line counts, so a blank one gives no bot even with a valid line below. The name
  // ends at the first blank; the token is the rest of the line, trimmed at its end but with inner
  // blanks kept.
  const std::vector<Caso> casos = {
      {"MiBot_bot 1:abc\n", Token{"MiBot_bot", "1:abc"}},
      {"MiBot_bot\t  1:abc con blancos \r\nOtro_bot 2:x\n", Token{"MiBot_bot", "1:abc con blancos"}},
      {"MiBot_bot 1:abc", Token{"MiBot_bot", "1:abc"}},
      {"solo\n", std::nullopt},
      {"", std::nullopt},
      {"\nMiBot_bot 1:abc\n", std::nullopt},
  };
  TempDir dir;
  const FicheroTokenLocal fichero(dir / "tokenLocal.txt", std::make_shared<SecretServiceStore>());
  EXPECT_FALSE(fichero.existe());
  EXPECT_EQ(fichero.leer(), std::nullopt);
  for (const auto& caso : casos) {
    escribir(dir / "tokenLocal.txt", caso.contenido);
    EXPECT_EQ(fichero.leer(), caso.bot) << caso.contenido;
  }
  // A token protected on Windows cannot be used here.
  escribir(dir / "tokenLocal.txt", "MiBot_bot dpapi:AQAAANCMnd8BFdERjHoAwE\n");
  EXPECT_THROW(fichero.leer(), std::runtime_error);
}

TEST(FicheroTokenLocalTest, RefusesBotNamesTheFileCannotHold) {
  TempDir dir;
  const FicheroTokenLocal fichero(dir / "tokenLocal.txt", std::make_shared<SecretServiceStore>());
  // The first blank separates name from token, so "Mi Bot" would be read back as the name "Mi"
  // with the token "Bot 1:abc".
  for (const std::string_view nombre : {"", "Mi Bot", "Mi\nBot"}) {
    EXPECT_THROW(fichero.escribir({std::string(nombre), "1:abc"}), std::invalid_argument) << nombre;
  }
  EXPECT_FALSE(fichero.existe());
}

TEST(CodigoAltaTest, MadeOnFirstNeedAndKept) {
  TempDir dir;
  std::string codigo;
  {
    CodigoAlta alta(dir / "codigoAlta.txt");
    // Constructing the object writes nothing; the first call to valor() creates the file.
    EXPECT_FALSE(std::filesystem::exists(dir / "codigoAlta.txt"));
    codigo = alta.valor();
    ASSERT_EQ(codigo.size(), 6U);
    EXPECT_EQ(codigo.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(alta.valor(), codigo);
  }
  EXPECT_EQ(leer_fichero(dir / "codigoAlta.txt"), codigo + "\n");
  // The first object is gone by now, so the second can only get the same code from the file.
  CodigoAlta otra(dir / "codigoAlta.txt");
  EXPECT_EQ(otra.valor(), codigo);
  EXPECT_TRUE(otra.comprueba(codigo));
  const std::vector<std::string> malos = {"", codigo.substr(0, 5), codigo + "1", " " + codigo, "abcdef"};
  for (const auto& mal : malos) {
    EXPECT_FALSE(otra.comprueba(mal)) << mal;
  }
}

TEST(CodigoAltaTest, ADamagedFileGetsANewCode) {
  TempDir dir;
  // Six characters, but one is a letter, so length alone does not make a stored code valid. An
  // all-digit replacement can never equal it by chance.
  escribir(dir / "codigoAlta.txt", "12a456\n");
  CodigoAlta alta(dir / "codigoAlta.txt");
  const auto codigo = alta.valor();
  EXPECT_NE(codigo, "12a456");
  EXPECT_EQ(leer_fichero(dir / "codigoAlta.txt"), codigo + "\n");
}

TEST(CodigoAltaTest, CodesVaryAndUseEveryDigit) {
  std::set<std::string> codigos;
  std::set<char> digitos;
  for (int i = 0; i < 200; ++i) {
    const auto codigo = CodigoAlta::generar();
    codigos.insert(codigo);
    digitos.insert(codigo.begin(), codigo.end());
  }
  // Codes are random, so the bound tolerates up to nine repeats among 200. Over the 1200 digits
  // drawn, a missing digit is practically impossible.
  EXPECT_GT(codigos.size(), 190U);
  EXPECT_EQ(digitos.size(), 10U);
}

TEST(TextoTest, DropsInvalidUtf8) {
  struct Caso {
    std::string entrada;
    std::string salida;
  };
  // The split literals matter: in "\xffb" the b would be taken as part of the hex escape. A lone
  // \xc3 opens a two-byte sequence that never ends, and the four-byte character shows that long
  // valid sequences survive.
  const std::vector<Caso> casos = {
      {"Cámara ºC", "Cámara ºC"},
      {"a\xff" "b", "ab"},
      {"a\xc3", "a"},
      {"\xc0\xaf" "x", "x"},          // overlong
      {"\xed\xa0\x80" "y", "y"},      // surrogate
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
  };
  for (const auto& caso : casos) {
    EXPECT_EQ(sin_utf8_invalido(caso.entrada), caso.salida) << caso.entrada;
  }
}

}  // namespace
}  // namespace tarnel::test

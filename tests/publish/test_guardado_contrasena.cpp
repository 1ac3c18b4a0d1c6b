// tarnel-exportar --guardar-contrasena: the password from the standard input
// into the real Secret Service of the test's keyring, for either settings file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "notify/AjustesCorreo.h"
#include "publish/AjustesMqtt.h"
#include "publish/GuardadoContrasena.h"
#include "support/TempDir.h"
#include "support/file_bytes.h"
#include "support/build_tree.h"

namespace tarnel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// One kind of settings: the name given on the command line, its file, and how to write and read
// it. It lets the same checks run for mail and MQTT.
struct Caso {
  const char* destino;
  const char* fichero;
  std::function<void(const std::filesystem::path&)> escribir;
  std::function<std::string(const std::filesystem::path&)> leer_contrasena;
};

// The writers use a null secret store because they save a user and a server but no password; that
// is what the code under test has to add. The readers use the default store, so they resolve the
// reference left in the file. Mail must stay first, as the last test takes it by index.
std::vector<Caso> casos() {
  return {
      {"correo", FICHERO_AJUSTES_CORREO,
       [](const std::filesystem::path& ruta) {
         AjustesCorreo a;
         a.servidor = "smtp.planta.example";
         a.usuario = "avisos";
         FicheroAjustesCorreo(ruta, nullptr).escribir(a);
       },
       [](const std::filesystem::path& ruta) {
         return FicheroAjustesCorreo(ruta, default_secret_store()).leer().contrasena;
       }},
      {"mqtt", FICHERO_AJUSTES_MQTT,
       [](const std::filesystem::path& ruta) {
         AjustesMqtt a;
         a.servidor = "broker.planta";
         a.usuario = "pc1";
         a.instancia = "sala";
         FicheroAjustesMqtt(ruta, nullptr).escribir(a);
       },
       [](const std::filesystem::path& ruta) {
         return FicheroAjustesMqtt(ruta, default_secret_store()).leer().contrasena;
       }},
  };
}

TEST(GuardadoContrasena, ThePasswordGoesToTheSecretStoreAndTheFileNamesIt) {
  for (const auto& caso : casos()) {
    test::TempDir datos;
    const auto ruta = datos / caso.fichero;
    caso.escribir(ruta);
    // Only the first line counts, and its ending is removed whole: a carriage return left behind
    // would make the password read back differ from the expected one.
    std::istringstream entrada("s3creta-ñ\r\nlo que sigue no cuenta\n");
    std::ostringstream salida;
    std::ostringstream errores;
    ASSERT_EQ(guardar_contrasena(caso.destino, datos.path(), entrada, salida, errores), 0)
        << caso.destino << ": " << errores.str();
    EXPECT_THAT(salida.str(), HasSubstr("Contraseña guardada para ")) << caso.destino;
    EXPECT_THAT(test::file_bytes(ruta), Not(HasSubstr("s3creta"))) << caso.destino;
    EXPECT_THAT(test::file_bytes(ruta), HasSubstr("\"contrasena\": \"secret-service:")) << caso.destino;
    // Read back through the settings class, which proves that the reference in the file leads to
    // the item stored.
    EXPECT_EQ(caso.leer_contrasena(ruta), "s3creta-ñ") << caso.destino;
  }
}

TEST(GuardadoContrasena, NoFileNoPasswordOrABrokenFileChangeNothing) {
  for (const auto& caso : casos()) {
    test::TempDir datos;
    const auto ruta = datos / caso.fichero;
    // Runs one attempt with the given input and returns its exit code and error text. Every
    // attempt here must fail, so the check that nothing went to normal output is kept in one
    // place.
    const auto ejecutar = [&](const std::string& entrada_texto) {
      std::istringstream entrada(entrada_texto);
      std::ostringstream salida;
      std::ostringstream errores;
      const int codigo = guardar_contrasena(caso.destino, datos.path(), entrada, salida, errores);
      EXPECT_EQ(salida.str(), "") << caso.destino;
      return std::pair(codigo, errores.str());
    };
    // The steps depend on their order: this one needs the file absent, the next needs it valid,
    // and the last one spoils it.
    const auto sin_fichero = ejecutar("clave\n");
    EXPECT_EQ(sin_fichero.first, 1);
    EXPECT_THAT(sin_fichero.second, HasSubstr("Error: no hay ajustes ")) << caso.destino;
    EXPECT_FALSE(std::filesystem::exists(ruta));

    caso.escribir(ruta);
    const auto antes = test::file_bytes(ruta);
    // The settings are valid now, so the empty input is the only reason left to fail.
    const auto vacia = ejecutar("");
    EXPECT_EQ(vacia.first, 1);
    EXPECT_EQ(vacia.second, "Error: no se leyó ninguna contraseña de la entrada estándar\n");
    EXPECT_EQ(test::file_bytes(ruta), antes);

    // The input is a good password this time, so the refusal comes from the file, which must keep
    // even its broken text.
    std::ofstream(ruta, std::ios::trunc) << "{roto";
    const auto rota = ejecutar("clave\n");
    EXPECT_EQ(rota.first, 1);
    EXPECT_THAT(rota.second, HasSubstr("no válidos en " + ruta.string())) << caso.destino;
    EXPECT_EQ(test::file_bytes(ruta), "{roto");
  }
}

// The program itself, its standard input a file as a script's pipe would be.
TEST(GuardadoContrasena, TheExporterTakesItFromItsStandardInput) {
  test::TempDir datos;
  const auto ruta = datos / FICHERO_AJUSTES_CORREO;
  // The file has to exist with its user and server beforehand, since the exporter refuses to store
  // a password without settings.
  casos()[0].escribir(ruta);
  std::ofstream(datos / "entrada") << "desde-stdin\n";
  // The shell connects the input file and gathers both outputs in one, so the exact comparison
  // below also shows that no error text was printed. All these files sit in the data folder and go
  // away with it.
  const std::string comando = std::string("'") + test::in_build_tree(TARNEL_EXPORTAR).string() + "' --datos '" + datos.path().string() +
                              "' --guardar-contrasena correo <'" + (datos / "entrada").string() + "' >'" +
                              (datos / "salida").string() + "' 2>&1";
  const int estado = std::system(comando.c_str());
  // The exit code only means something if the process ended normally, so this is checked before it
  // is extracted.
  ASSERT_TRUE(WIFEXITED(estado));
  EXPECT_EQ(WEXITSTATUS(estado), 0) << test::file_bytes(datos / "salida");
  EXPECT_EQ(test::file_bytes(datos / "salida"),
            "Contraseña guardada para avisos@smtp.planta.example en «" + ruta.string() + "»\n");
  // The password was stored by another process; reading it here shows that it reached the shared
  // secret service and not just the exporter's memory.
  EXPECT_EQ(FicheroAjustesCorreo(ruta, default_secret_store()).leer().contrasena, "desde-stdin");
}

}  // namespace
}  // namespace tarnel

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "publish/AjustesMqtt.h"
#include "support/TempDir.h"

namespace tarnel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string leer(const std::filesystem::path& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(AjustesMqtt, AbsentFileOrMissingKeysGiveTheDefaults) {
  test::TempDir carpeta;
  const FicheroAjustesMqtt fichero(carpeta / "mqtt.json", nullptr);
  const auto defecto = fichero.leer();
  EXPECT_FALSE(defecto.activado);
  EXPECT_EQ(defecto.servidor, "localhost");
  EXPECT_EQ(defecto.puerto, 1883);
  EXPECT_FALSE(defecto.tls);
  EXPECT_EQ(defecto.prefijo, "tarnel");
  EXPECT_EQ(defecto.instancia, nombre_equipo());
  EXPECT_TRUE(defecto.home_assistant);
  EXPECT_FALSE(std::filesystem::exists(fichero.ruta()));

  std::ofstream(fichero.ruta()) << R"({"activado": true, "puerto": 8883, "tls": true, "home_assistant": false})";
  const auto parcial = fichero.leer();
  EXPECT_TRUE(parcial.activado);
  EXPECT_EQ(parcial.puerto, 8883);
  EXPECT_TRUE(parcial.tls);
  EXPECT_FALSE(parcial.home_assistant);
  EXPECT_EQ(parcial.servidor, "localhost");
  EXPECT_EQ(parcial.instancia, nombre_equipo());
}

TEST(AjustesMqtt, MalformedFilesAreRefusedNamingTheFileAndStayAsTheyWere) {
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"no es JSON", "no es un objeto JSON"},
      {"[1, 2]", "no es un objeto JSON"},
      {R"({"puerto": "1883"})", "\"puerto\""},
      {R"({"puerto": 70000})", "\"puerto\""},
      {R"({"activado": "si"})", "\"activado\""},
      {R"({"servidor": ""})", "\"servidor\""},
      {R"({"prefijo": "planta/#"})", "\"prefijo\""},
      {R"({"instancia": "pc/1"})", "\"instancia\""},
      {R"({"contrasena": "en claro"})", "almacén de secretos"},
  };
  test::TempDir carpeta;
  const FicheroAjustesMqtt fichero(carpeta / "mqtt.json", default_secret_store());
  for (const auto& [texto, motivo] : casos) {
    std::ofstream(fichero.ruta(), std::ios::trunc) << texto;
    try {
      fichero.leer();
      ADD_FAILURE() << texto;
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr("Ajustes MQTT no válidos en " + fichero.ruta().string())) << texto;
      EXPECT_THAT(e.what(), HasSubstr(motivo)) << texto;
    }
    EXPECT_EQ(leer(fichero.ruta()), texto);
  }
}

TEST(AjustesMqtt, PasswordLivesInTheSecretStoreNotInTheFile) {
  test::TempDir carpeta;
  const FicheroAjustesMqtt fichero(carpeta / "mqtt.json", default_secret_store());
  AjustesMqtt ajustes;
  ajustes.activado = true;
  ajustes.servidor = "broker.planta";
  ajustes.usuario = "pc1";
  ajustes.contrasena = "s3creta-ñ";
  ajustes.instancia = "sala";
  fichero.escribir(ajustes);

  const auto texto = leer(fichero.ruta());
  EXPECT_THAT(texto, Not(HasSubstr("s3creta")));
  EXPECT_THAT(texto, HasSubstr("\"contrasena\": \"secret-service:"));
  const auto leidos = fichero.leer();
  EXPECT_EQ(leidos.contrasena, "s3creta-ñ");
  EXPECT_EQ(leidos.servidor, "broker.planta");
  EXPECT_EQ(leidos.instancia, "sala");
  EXPECT_TRUE(leidos.activado);

  // Without a password the file names none.
  ajustes.contrasena.clear();
  fichero.escribir(ajustes);
  EXPECT_THAT(leer(fichero.ruta()), Not(HasSubstr("contrasena")));
  EXPECT_EQ(fichero.leer().contrasena, "");
}

}  // namespace
}  // namespace tarnel

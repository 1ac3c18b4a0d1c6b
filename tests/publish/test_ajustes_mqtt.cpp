/*
 * Checks how the MQTT settings file is read, validated and written, and where its password goes.
 * Each test works on a file in its own temporary folder. Tests that involve no password pass a
 * null secret store; the others use the default one, so the keyring must be running. Refusals are
 * checked twice, by the text of the exception and by the bytes of the file, which must not change.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "publish/AjustesMqtt.h"
#include "support/TempDir.h"
#include "support/file_bytes.h"

namespace tarnel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(AjustesMqtt, AbsentFileOrMissingKeysGiveTheDefaults) {
  test::TempDir carpeta;
  // No secret store is needed here, since neither the absent file nor the one written below names
  // a password.
  const FicheroAjustesMqtt fichero(carpeta / "mqtt.json", nullptr);
  const auto defecto = fichero.leer();
  EXPECT_FALSE(defecto.activado);
  EXPECT_EQ(defecto.servidor, "localhost");
  EXPECT_EQ(defecto.puerto, 1883);
  EXPECT_FALSE(defecto.tls);
  EXPECT_EQ(defecto.prefijo, "tarnel");
  EXPECT_EQ(defecto.instancia, nombre_equipo());
  EXPECT_TRUE(defecto.home_assistant);
  // Reading must not create the file as a side effect.
  EXPECT_FALSE(std::filesystem::exists(fichero.ruta()));

  // Keys given here take effect while the server and the instance, left out, still get their
  // defaults.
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
  // Each pair is a file's text and a fragment its refusal must contain. The 150000 brackets stay
  // below 1 MB, so the nesting limit is what refuses them; the last text is 1048576 letters plus
  // 16 characters of JSON, just over the size limit.
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"no es JSON", "no es un objeto JSON"},
      {"[1, 2]", "no es un objeto JSON"},
      {R"({"puerto": "1883"})", "\"puerto\""},
      {R"({"puerto": 70000})", "\"puerto\""},
      {R"({"activado": "si"})", "\"activado\""},
      {R"({"servidor": ""})", "\"servidor\""},
      {R"({"prefijo": "planta/#"})", "\"prefijo\""},
      {R"({"instancia": "pc/1"})", "\"instancia\""},
      {R"({"servidor": "   "})", "\"servidor\" está vacío"},
      {R"({"prefijo": ""})", "\"prefijo\" está vacío"},
      {R"({"prefijo": "/tarnel"})", "\"prefijo\" no puede empezar ni terminar por '/'"},
      {R"({"prefijo": "planta/tarnel/"})", "\"prefijo\" no puede empezar ni terminar por '/'"},
      {R"({"discovery_prefijo": "ha/+"})", "\"discovery_prefijo\" debe ser un tema MQTT sin comodines"},
      {R"({"discovery_prefijo": 7})", "\"discovery_prefijo\" debe ser un texto"},
      {R"({"contrasena": "en claro"})", "almacén de secretos"},
      // Read whole, a recursive parser overflowed the stack and 300 MB took a gigabyte.
      {std::string(150000, '['), "anida más de 64 niveles"},
      {R"({"servidor": ")" + std::string(1024 * 1024, 'b') + "\"}", "ocupa más de 1 MB"},
  };
  test::TempDir carpeta;
  const FicheroAjustesMqtt fichero(carpeta / "mqtt.json", default_secret_store());
  for (const auto& [texto, motivo] : casos) {
    std::ofstream(fichero.ruta(), std::ios::trunc) << texto;
    try {
      fichero.leer();
      // Reached only if reading did not throw. It records the failure without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << texto;
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr("Ajustes MQTT no válidos en " + fichero.ruta().string())) << texto;
      EXPECT_THAT(e.what(), HasSubstr(motivo)) << texto;
    }
    EXPECT_EQ(test::file_bytes(fichero.ruta()), texto);
  }
}

// What a hand-edited file commonly brings: a byte-order mark (Notepad),
// blanks around the host, a key misspelt or from a newer version.
TEST(AjustesMqtt, ByteOrderMarkBlanksAndUnknownKeysAreReadWithALogLine) {
  test::TempDir carpeta;
  const FicheroAjustesMqtt fichero(carpeta / "mqtt.json", nullptr);
  // Binary mode and the explicit three bytes put the UTF-8 mark exactly at the start of the file,
  // ahead of the opening brace.
  std::ofstream(fichero.ruta(), std::ios::binary)
      << "\xEF\xBB\xBF" << R"({"activado": true, "servidor": "  broker.planta\t", "prefjio": "x", "otra": 1,)"
      << R"( "discovery_prefijo": "ha/tarnel"})";
  std::vector<std::string> log;
  const auto leidos = fichero.leer([&log](const std::string& linea) { log.push_back(linea); });
  EXPECT_TRUE(leidos.activado);
  EXPECT_EQ(leidos.servidor, "broker.planta");
  // The misspelt key does not count as the real one, so the prefix keeps its default.
  EXPECT_EQ(leidos.prefijo, "tarnel");
  EXPECT_EQ(leidos.discovery_prefijo, "ha/tarnel");
  // The lines follow the order of the keys in the file; sorted by name, the second would come
  // first.
  EXPECT_EQ(log, (std::vector<std::string>{"clave desconocida en mqtt.json: prefjio",
                                           "clave desconocida en mqtt.json: otra"}));
  EXPECT_EQ(FicheroAjustesMqtt(carpeta / "ninguno.json", nullptr).leer().discovery_prefijo, "homeassistant");
}

// One validation for both ways: what reading refuses is never written.
TEST(AjustesMqtt, SavingRefusesWhatReadingRefusesAndLeavesTheFile) {
  // A change that spoils valid settings, and the key the refusal must name. The lambdas capture
  // nothing, which is what lets them convert to plain function pointers.
  struct Caso {
    const char* clave;
    void (*cambiar)(AjustesMqtt&);
  };
  const std::vector<Caso> casos = {
      {"servidor", [](AjustesMqtt& a) { a.servidor = ""; }},
      {"puerto", [](AjustesMqtt& a) { a.puerto = 0; }},
      {"prefijo", [](AjustesMqtt& a) { a.prefijo = "tarnel/#"; }},
      {"prefijo", [](AjustesMqtt& a) { a.prefijo = "tarnel/"; }},
      {"instancia", [](AjustesMqtt& a) { a.instancia = "pc/1"; }},
      {"instancia", [](AjustesMqtt& a) { a.instancia = ""; }},
      {"discovery_prefijo", [](AjustesMqtt& a) { a.discovery_prefijo = ""; }},
  };
  test::TempDir carpeta;
  const FicheroAjustesMqtt fichero(carpeta / "mqtt.json", nullptr);
  std::ofstream(fichero.ruta()) << "{}";
  for (const auto& caso : casos) {
    // Every case starts from fresh defaults with a valid instance, so the one change is the only
    // thing to refuse. The end of the test confirms that this starting point is accepted.
    AjustesMqtt ajustes;
    ajustes.instancia = "sala";
    caso.cambiar(ajustes);
    const auto rechazo = validar_ajustes(ajustes);
    // Must stop the test when there is no refusal, because the next lines dereference it.
    ASSERT_TRUE(rechazo) << caso.clave;
    EXPECT_EQ(rechazo->clave, caso.clave);
    try {
      fichero.escribir(ajustes);
      ADD_FAILURE() << "saved a refused " << caso.clave;
    } catch (const std::runtime_error& e) {
      // Saving has to give the same reason as the validation called directly above.
      EXPECT_THAT(e.what(), HasSubstr(rechazo->motivo));
    }
    EXPECT_EQ(test::file_bytes(fichero.ruta()), "{}");
  }
  AjustesMqtt bien;
  bien.instancia = "sala";
  EXPECT_FALSE(validar_ajustes(bien));
}

// A folder opens on Linux and fails at the first read; it is refused as a file
// would be, not with the C++ library's own text.
TEST(AjustesMqtt, AFolderByTheFilesNameIsRefusedNamingTheFile) {
  test::TempDir carpeta;
  const FicheroAjustesMqtt fichero(carpeta / "mqtt.json", nullptr);
  std::filesystem::create_directory(fichero.ruta());
  try {
    fichero.leer();
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    // The whole text is compared, not a fragment, so anything added by the stream library would
    // show.
    EXPECT_EQ(std::string(e.what()),
              "Ajustes MQTT no válidos en " + fichero.ruta().string() + ": no es un objeto JSON");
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

  // The file holds a reference in place of the password. Only reading through the secret store
  // turns it back into the text, including its non-ASCII letter.
  const auto texto = test::file_bytes(fichero.ruta());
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
  EXPECT_THAT(test::file_bytes(fichero.ruta()), Not(HasSubstr("contrasena")));
  EXPECT_EQ(fichero.leer().contrasena, "");
}

// The keyring's label of the item kept for the secret attribute `nombre`, or "<none>".
std::string etiqueta_en_llavero(const std::string& nombre) {
  // The table is made without destroy functions, so it borrows both strings and never frees them;
  // the name must stay alive until the search returns.
  GHashTable* atributos = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(atributos, const_cast<char*>("bot"), const_cast<char*>(nombre.c_str()));
  GList* items = secret_service_search_sync(nullptr, nullptr, atributos, SECRET_SEARCH_ALL, nullptr, nullptr);
  g_hash_table_unref(atributos);
  std::string etiqueta = "<none>";
  if (items != nullptr) {
    // The label is a copy owned by the caller, hence the g_free. If several items match, the first
    // one is used.
    gchar* texto = secret_item_get_label(static_cast<SecretItem*>(items->data));
    etiqueta = texto;
    g_free(texto);
  }
  g_list_free_full(items, g_object_unref);
  return etiqueta;
}

TEST(AjustesMqtt, TheKeyringAndItsErrorsNameTheBrokerPasswordNotTheBotToken) {
  test::TempDir carpeta;
  const FicheroAjustesMqtt fichero(carpeta / "mqtt.json", default_secret_store());
  AjustesMqtt ajustes;
  ajustes.servidor = "broker.sala";
  ajustes.usuario = "pc7";
  ajustes.contrasena = "otra";
  ajustes.instancia = "sala";
  fichero.escribir(ajustes);
  EXPECT_EQ(etiqueta_en_llavero("mqtt:pc7@broker.sala"), "Tarnel: contraseña MQTT de pc7@broker.sala");

  // The item gone: reading says which secret is missing.
  const auto texto = test::file_bytes(fichero.ruta());
  // Both the user and the reference to the secret must name pc8. The first replacement takes the
  // earliest pc7, which has to be the user's; if the reference came first in the file, the second
  // search would find nothing and replace() would throw.
  std::string otro = texto;
  otro.replace(otro.find("pc7"), 3, "pc8");
  otro.replace(otro.find("mqtt:pc7"), 8, "mqtt:pc8");
  std::ofstream(fichero.ruta(), std::ios::trunc) << otro;
  try {
    fichero.leer();
    ADD_FAILURE() << "read a password that is not kept";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("No se pudo leer la contraseña MQTT guardada en el servicio de secretos"));
    EXPECT_THAT(e.what(), HasSubstr("no hay ninguna contraseña guardada para pc8@broker.sala"));
  }
}

// No Secret Service reachable (a bus name nobody owns, set before libsecret
// starts its thread): storing fails, says what, and leaves the file alone.
TEST(AjustesMqtt, WithoutASecretServiceThePasswordIsNotStored) {
  setenv("SECRET_SERVICE_BUS_NAME", "es.tarnel.prueba.SinServicioDeSecretos", 1);
  test::TempDir carpeta;
  const FicheroAjustesMqtt fichero(carpeta / "mqtt.json", default_secret_store());
  std::ofstream(fichero.ruta()) << "{}";
  AjustesMqtt ajustes;
  ajustes.instancia = "sala";
  ajustes.contrasena = "otra";
  try {
    fichero.escribir(ajustes);
    ADD_FAILURE() << "stored a password without a Secret Service";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("No se pudo guardar la contraseña MQTT de forma segura"));
    // The message may explain the failure but must not carry the password itself.
    EXPECT_THAT(e.what(), Not(HasSubstr("otra")));
  }
  // The file is untouched, so a failed store must stop the save before anything is written.
  EXPECT_EQ(test::file_bytes(fichero.ruta()), "{}");
  unsetenv("SECRET_SERVICE_BUS_NAME");
}

}  // namespace
}  // namespace tarnel

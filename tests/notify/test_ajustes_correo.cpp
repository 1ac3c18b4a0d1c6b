/*
 * Checks the e-mail settings file and the rules its values must meet. FicheroAjustesCorreo turns
 * JSON into AjustesCorreo and back, with the password going through a secret store, while
 * validar_ajustes answers with a refusal, or with nothing when the settings are good. The tests
 * write a file or change one field of a complete set of settings, then look at the result, at the
 * message and at the bytes left on disk. Each test has its own temporary folder, so no file
 * carries over.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "notify/AjustesCorreo.h"
#include "support/TempDir.h"
#include "support/file_bytes.h"

namespace tarnel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// A set of settings that passes validation, with each optional part filled in, so that a test can
// spoil a single field and know the refusal comes from it. The password stays empty.
AjustesCorreo completos() {
  AjustesCorreo a;
  a.activado = true;
  a.servidor = "smtp.planta.example";
  a.puerto = 465;
  a.seguridad = SeguridadCorreo::tls;
  a.ca = "/etc/tarnel/ca.pem";
  a.usuario = "avisos";
  a.remitente = "tarnel@planta.example";
  a.destinatarios = {"calidad@planta.example", "jefe.turno@planta.example"};
  a.escalado = {"director@planta.example"};
  a.resumen_diario = "07:30";
  a.informe_mensual = true;
  return a;
}

TEST(AjustesCorreo, AbsentFileOrMissingKeysGiveTheDefaults) {
  test::TempDir carpeta;
  const FicheroAjustesCorreo fichero(carpeta / "correo.json", nullptr);
  const auto defecto = fichero.leer();
  EXPECT_FALSE(defecto.activado);
  EXPECT_EQ(defecto.servidor, "");
  EXPECT_EQ(defecto.puerto, 587);
  EXPECT_EQ(defecto.seguridad, SeguridadCorreo::starttls);
  EXPECT_TRUE(defecto.destinatarios.empty());
  EXPECT_TRUE(defecto.escalado.empty());
  EXPECT_EQ(defecto.resumen_diario, "");
  EXPECT_FALSE(defecto.informe_mensual);
  // Reading the defaults must not create the file.
  EXPECT_FALSE(std::filesystem::exists(fichero.ruta()));

  // The temporary stream closes at the end of the statement, so the text is on disk before leer
  // runs. The file gives some keys and one unknown: the unknown one is ignored and the absent ones
  // keep their defaults.
  std::ofstream(fichero.ruta()) << R"({"puerto": 2525, "seguridad": "ninguna", "escalado": ["a@b.example"],
                                      "otra_clave": 1})";
  const auto parcial = fichero.leer();
  EXPECT_EQ(parcial.puerto, 2525);
  EXPECT_EQ(parcial.seguridad, SeguridadCorreo::ninguna);
  EXPECT_THAT(parcial.escalado, ElementsAre("a@b.example"));
  EXPECT_FALSE(parcial.activado);
}

TEST(AjustesCorreo, WrittenSettingsReadBackTheSame) {
  test::TempDir carpeta;
  // The folder "sub" does not exist yet; escribir has to create it.
  const FicheroAjustesCorreo fichero(carpeta / "sub" / "correo.json", nullptr);
  const auto a = completos();
  fichero.escribir(a);
  const auto b = fichero.leer();
  EXPECT_EQ(b.activado, a.activado);
  EXPECT_EQ(b.servidor, a.servidor);
  EXPECT_EQ(b.puerto, a.puerto);
  EXPECT_EQ(b.seguridad, a.seguridad);
  EXPECT_EQ(b.ca, a.ca);
  EXPECT_EQ(b.usuario, a.usuario);
  EXPECT_EQ(b.remitente, a.remitente);
  EXPECT_EQ(b.destinatarios, a.destinatarios);
  EXPECT_EQ(b.escalado, a.escalado);
  EXPECT_EQ(b.resumen_diario, a.resumen_diario);
  EXPECT_EQ(b.informe_mensual, a.informe_mensual);
  // The security mode is stored as a word, not as the number of the enum, so reordering the enum
  // cannot change the meaning of a saved file.
  EXPECT_THAT(test::file_bytes(fichero.ruta()), HasSubstr("\"seguridad\": \"tls\""));
}

TEST(AjustesCorreo, MalformedFilesAreRefusedNamingTheFileAndStayAsTheyWere) {
  // Each pair holds a file's text and a fragment the error must contain. The cases cover wrong
  // types, values just outside the range (ports 0 and 65536), line breaks that would add SMTP
  // commands, and a password in clear. Server, sender and recipients may be empty while e-mail is
  // off, so the three cases about empty ones also set "activado".
  const std::vector<std::pair<std::string, std::string>> casos = {
      {"no es JSON", "no es un objeto JSON"},
      {"[]", "no es un objeto JSON"},
      {R"({"puerto": "587"})", "\"puerto\""},
      {R"({"puerto": 0})", "\"puerto\""},
      {R"({"puerto": 65536})", "\"puerto\""},
      {R"({"activado": 1})", "\"activado\""},
      {R"({"seguridad": "ssl"})", "\"seguridad\" debe ser \"starttls\", \"tls\" o \"ninguna\""},
      {R"({"destinatarios": "a@b.example"})", "\"destinatarios\" debe ser una lista"},
      {R"({"escalado": [1]})", "\"escalado\" debe ser una lista"},
      {R"({"destinatarios": ["sin-arroba"]})", "«sin-arroba» no es una dirección"},
      {R"({"remitente": "a@b.example\r\nRCPT TO:<x@y.example>"})", "\"remitente\""},
      {R"({"servidor": "smtp.example/../x"})", "\"servidor\""},
      {R"({"resumen_diario": "24:00"})", "\"resumen_diario\""},
      {R"({"resumen_diario": "7:30"})", "\"resumen_diario\""},
      {R"({"activado": true, "remitente": "t@p.example", "destinatarios": ["c@p.example"]})",
       "\"servidor\" está vacío"},
      {R"({"activado": true, "servidor": "smtp.example", "destinatarios": ["c@p.example"]})",
       "\"remitente\" está vacío"},
      {R"({"activado": true, "servidor": "smtp.example", "remitente": "t@p.example"})",
       "\"destinatarios\" está vacío"},
      {R"({"contrasena": "en claro"})", "almacén de secretos"},
      {std::string(100, '[') + std::string(100, ']'), "64"},
  };
  test::TempDir carpeta;
  const FicheroAjustesCorreo fichero(carpeta / "correo.json", default_secret_store());
  for (const auto& [texto, motivo] : casos) {
    std::ofstream(fichero.ruta(), std::ios::trunc | std::ios::binary) << texto;
    try {
      fichero.leer();
      // Reached when leer accepted the text; without this line a missing exception would pass
      // unnoticed.
      ADD_FAILURE() << texto;
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr("Ajustes de correo no válidos en " + fichero.ruta().string())) << texto;
      EXPECT_THAT(e.what(), HasSubstr(motivo)) << texto;
    }
    // A refused file keeps its exact bytes, so the user can still correct what was typed.
    EXPECT_EQ(test::file_bytes(fichero.ruta()), texto);
  }
}

TEST(AjustesCorreo, AByteOrderMarkIsSkipped) {
  test::TempDir carpeta;
  const FicheroAjustesCorreo fichero(carpeta / "correo.json", nullptr);
  // The first three bytes are the UTF-8 byte order mark, which some editors put before the text.
  std::ofstream(fichero.ruta(), std::ios::binary) << "\xEF\xBB\xBF{\"puerto\": 25}";
  EXPECT_EQ(fichero.leer().puerto, 25);
}

TEST(AjustesCorreo, WritingRefusesWhatReadingWouldAndLeavesTheFile) {
  test::TempDir carpeta;
  const FicheroAjustesCorreo fichero(carpeta / "correo.json", nullptr);
  std::ofstream(fichero.ruta()) << "{}";
  auto a = completos();
  // One bad address among good ones is enough to refuse the whole write, and the check must come
  // before the file is touched: it still holds "{}" afterwards.
  a.destinatarios.push_back("dos@@planta.example");
  EXPECT_THROW(fichero.escribir(a), std::runtime_error);
  EXPECT_EQ(test::file_bytes(fichero.ruta()), "{}");
}

TEST(AjustesCorreo, AddressesAndTimesOfDay) {
  for (const char* buena : {"a@b.example", "jefe.turno+frio@planta-1.example", "x_y@localhost", "A'B@c.example"}) {
    EXPECT_TRUE(es_direccion_valida(buena)) << buena;
  }
  for (const char* mala : {"", "@b.example", "a@", "a b@c.example", "a@b..example", "a@.b", "<a@b.example>",
                           "a@b.example,c@d.example", "a@b.example\n", "\"a\"@b.example", "ñ@b.example"}) {
    EXPECT_FALSE(es_direccion_valida(mala)) << mala;
  }
  EXPECT_EQ(minuto_del_dia("00:00"), 0);
  // Minutes since midnight: 7 * 60 + 30 is 450, and the last minute of the day is 23 * 60 + 59 =
  // 1439. Hours need two digits, so "7:30" is refused below.
  EXPECT_EQ(minuto_del_dia("07:30"), 450);
  EXPECT_EQ(minuto_del_dia("23:59"), 1439);
  for (const char* mala : {"", "7:30", "07:60", "24:00", "07.30", "07:30 ", "ab:cd"}) {
    EXPECT_FALSE(minuto_del_dia(mala)) << mala;
  }
  // An IPv6 server in brackets is a server, a URL part is not.
  auto a = completos();
  a.servidor = "[::1]";
  // validar_ajustes returns the refusal, so false here means the settings were accepted.
  EXPECT_FALSE(validar_ajustes(a));
  a.servidor = "smtp.example:25";
  EXPECT_TRUE(validar_ajustes(a));
  a.servidor = "user@smtp.example";
  EXPECT_TRUE(validar_ajustes(a));
}

// The dialog shows a refusal beside the field of its key.
TEST(AjustesCorreo, ARefusalNamesTheKeyOfItsSetting) {
  // Each entry spoils one field and names the key the refusal must carry. The cases with an empty
  // field depend on the complete settings being switched on.
  const std::vector<std::pair<std::function<void(AjustesCorreo&)>, std::string>> casos = {
      {[](AjustesCorreo& a) { a.servidor = "smtp example"; }, "servidor"},
      {[](AjustesCorreo& a) { a.servidor.clear(); }, "servidor"},
      {[](AjustesCorreo& a) { a.puerto = 0; }, "puerto"},
      {[](AjustesCorreo& a) { a.usuario = "a\nb"; }, "usuario"},
      {[](AjustesCorreo& a) { a.remitente.clear(); }, "remitente"},
      {[](AjustesCorreo& a) { a.destinatarios.clear(); }, "destinatarios"},
      {[](AjustesCorreo& a) { a.escalado = {"x"}; }, "escalado"},
      {[](AjustesCorreo& a) { a.resumen_diario = "25:00"; }, "resumen_diario"},
  };
  // The unspoiled settings must pass first, or the refusals below would prove nothing.
  EXPECT_FALSE(validar_ajustes(completos()));
  for (const auto& [cambiar, clave] : casos) {
    auto a = completos();
    cambiar(a);
    const auto rechazo = validar_ajustes(a);
    ASSERT_TRUE(rechazo) << clave;
    EXPECT_EQ(rechazo->clave, clave);
    EXPECT_THAT(rechazo->motivo, ::testing::StartsWith("\"" + clave + "\""));
  }
}

TEST(AjustesCorreo, PasswordLivesInTheSecretStoreNotInTheFile) {
  test::TempDir carpeta;
  const FicheroAjustesCorreo fichero(carpeta / "correo.json", default_secret_store());
  auto a = completos();
  a.contrasena = "cl4ve-ñ";
  fichero.escribir(a);
  const auto texto = test::file_bytes(fichero.ruta());
  // Looks for the plain ASCII part of the password, which would be found even if the file wrote
  // the last letter as an escape.
  EXPECT_THAT(texto, Not(HasSubstr("cl4ve")));
  // The file keeps a reference into the secret store, and leer follows it to give the password
  // back.
  EXPECT_THAT(texto, HasSubstr("\"contrasena\": \"secret-service:"));
  EXPECT_EQ(fichero.leer().contrasena, "cl4ve-ñ");

  a.contrasena.clear();
  fichero.escribir(a);
  // An empty password removes the key itself, so no reference to an old secret stays behind.
  EXPECT_THAT(test::file_bytes(fichero.ruta()), Not(HasSubstr("contrasena")));
  EXPECT_EQ(fichero.leer().contrasena, "");
}

}  // namespace
}  // namespace tarnel

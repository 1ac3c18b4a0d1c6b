// The bot token under DPAPI: what "tokenLocal.txt" holds on Windows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "notify/ClaveSellado.h"
#include "notify/DpapiSecretStore.h"
#include "notify/FicheroTokenLocal.h"
#include "support/TempDir.h"
#include "support/file_bytes.h"

namespace tarnel {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The ñ takes the round trip beyond ASCII; the tests also search for the fragment "AAHk", to catch
// a partial leak.
const std::string TOKEN = "123456789:AAHk-Prueba_Secreta-ñ";

// Turns the outcome into text: the error's message, or "recovered" when nothing was thrown, so a
// wrongly accepted form fails the comparison legibly. Exceptions other than std::runtime_error
// pass through and fail the test.
std::string mensaje_al_recuperar(DpapiSecretStore& store, const std::string& protegido) {
  try {
    store.recuperar("bot", protegido);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "recovered";
}

TEST(Dpapi, ProtectedFormReadsBackAndHidesTheToken) {
  DpapiSecretStore store;
  const std::string protegido = store.proteger("tarnel_bot", TOKEN);
  EXPECT_THAT(protegido, StartsWith("dpapi:"));
  EXPECT_TRUE(store.reconoce(protegido));
  EXPECT_EQ(protegido.find(TOKEN), std::string::npos);
  EXPECT_EQ(protegido.find("AAHk"), std::string::npos);
  EXPECT_EQ(store.recuperar("tarnel_bot", protegido), TOKEN);
  // A fresh blob each time, each readable.
  const std::string otro = store.proteger("tarnel_bot", TOKEN);
  EXPECT_NE(otro, protegido);
  EXPECT_EQ(store.recuperar("tarnel_bot", otro), TOKEN);
  // An empty secret is a valid value and comes back empty, without an error.
  EXPECT_EQ(store.recuperar("tarnel_bot", store.proteger("tarnel_bot", "")), "");
}

TEST(Dpapi, DamagedFormsAreRefusedInSpanish) {
  DpapiSecretStore store;
  const std::string protegido = store.proteger("bot", TOKEN);
  // A changed character in the encrypted tail (before any '=' padding): the
  // blob's own check fails.
  std::string alterado = protegido;
  // For a text of 300 characters ending in "==", the last data character is at 297 and cola is
  // 293. Swapping A and B there guarantees a real change that is still base64, so the failure
  // comes from decrypting, not decoding.
  const std::size_t cola = protegido.find_last_not_of('=') - 4;
  alterado[cola] = alterado[cola] == 'A' ? 'B' : 'A';
  EXPECT_THAT(mensaje_al_recuperar(store, alterado),
              StartsWith("No se pudo recuperar el token de Telegram: solo el mismo usuario en el mismo equipo puede "
                         "leerlo (código "));
  // Cut short, or not base64 at all.
  EXPECT_THAT(mensaje_al_recuperar(store, protegido.substr(0, 20)), StartsWith("No se pudo recuperar el token"));
  EXPECT_EQ(mensaje_al_recuperar(store, "dpapi:¡esto no es base64!"),
            "El token protegido de \"tokenLocal.txt\" no es válido.");
  // Another store's prefix is told apart from a damaged DPAPI form and has its own message.
  EXPECT_EQ(mensaje_al_recuperar(store, "secret-service:bot"),
            "El token de \"tokenLocal.txt\" no está protegido con DPAPI.");
  EXPECT_FALSE(store.reconoce("secret-service:bot"));
  EXPECT_FALSE(store.reconoce(TOKEN));
}

TEST(Dpapi, TheStoredFileNeverHoldsTheTokenInClear) {
  test::TempDir dir;
  // Goes through the default store, so the "dpapi:" expected below also shows which store is the
  // default here.
  const FicheroTokenLocal fichero(dir / "tokenLocal.txt", default_secret_store());
  fichero.escribir({"tarnel_bot", TOKEN});
  const std::string texto = test::file_bytes(dir / "tokenLocal.txt");
  EXPECT_THAT(texto, StartsWith("tarnel_bot dpapi:"));
  EXPECT_EQ(texto.find(TOKEN), std::string::npos);
  EXPECT_EQ(texto.find("AAHk"), std::string::npos);
  EXPECT_EQ(fichero.leer(), (Token{"tarnel_bot", TOKEN}));

  // A damaged file is an error, never a bot with a wrong token.
  std::ofstream(dir / "tokenLocal.txt", std::ios::binary) << "tarnel_bot dpapi:AAAA\n";
  // "AAAA" is well-formed base64 for three zero bytes, so it is refused for its content. The
  // temporary stream closes at the end of its statement, before leer opens the file.
  EXPECT_THROW(fichero.leer(), std::runtime_error);
  // The plain form of earlier installations is still read.
  std::ofstream(dir / "tokenLocal.txt", std::ios::binary) << "tarnel_bot " << TOKEN << "\n";
  // With no "dpapi:" in front, the second word is taken as the token itself.
  EXPECT_EQ(fichero.leer(), (Token{"tarnel_bot", TOKEN}));
}

// The name given to recuperar chooses the wording: "bot" gets messages about "tokenLocal.txt",
// this "mqtt:" name gets the ones about "mqtt.json".
TEST(Dpapi, TheBrokerPasswordIsNamedAsSuch) {
  DpapiSecretStore store;
  const std::string nombre = "mqtt:pc1@broker.sala";
  EXPECT_EQ(store.recuperar(nombre, store.proteger(nombre, "clave")), "clave");
  const auto mensaje = [&](const std::string& protegido) {
    try {
      store.recuperar(nombre, protegido);
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("recovered");
  };
  EXPECT_EQ(mensaje("dpapi:¡esto no es base64!"), "La contraseña protegida de \"mqtt.json\" no es válida.");
  EXPECT_EQ(mensaje("secret-service:x"), "La contraseña de \"mqtt.json\" no está protegida con DPAPI.");
}

}  // namespace
}  // namespace tarnel

namespace tarnel {
namespace {

// The audit trail's sealing key: its file holds the DPAPI blob, never the key.
TEST(Dpapi, TheSealingKeyIsMadeOnceAndReadBack) {
  test::TempDir dir;
  const ClaveSellado clave(dir.path(), std::make_shared<DpapiSecretStore>());
  const auto hecha = clave.obtener_o_crear();
  // Stops here when there is no key, showing the error if one was given; the comparison further
  // down would mean nothing without it.
  ASSERT_TRUE(hecha.clave) << hecha.error.value_or("");
  EXPECT_TRUE(hecha.nueva);
  EXPECT_THAT(test::file_bytes(dir / "clave_auditoria.txt"), StartsWith("dpapi:"));
  // A new object with its own store shares only the folder with the first, so an equal key must
  // have come from the file.
  const auto leida = ClaveSellado(dir.path(), std::make_shared<DpapiSecretStore>()).obtener_o_crear();
  EXPECT_EQ(leida.clave, hecha.clave);
  EXPECT_FALSE(leida.nueva);
}

}  // namespace
}  // namespace tarnel

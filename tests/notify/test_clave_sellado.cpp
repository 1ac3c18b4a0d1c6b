// The audit trail's sealing key in a real Secret Service (the private
// gnome-keyring of with-keyring.sh), and what happens without one.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "notify/ClaveSellado.h"
#include "notify/SecretServiceStore.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/file_bytes.h"

namespace tarnel {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Two lower-case digits a byte, high half first: 0x2f gives "2f". The bytes are unsigned, so both
// indexes stay within 0 to 15.
std::string hex(const std::vector<std::uint8_t>& b) {
  std::string t;
  for (const auto x : b) {
    t += "0123456789abcdef"[x >> 4];
    t += "0123456789abcdef"[x & 15];
  }
  return t;
}

TEST(ClaveSelladoTest, MadeOnceKeptOnlyInTheSecretStoreAndReadBack) {
  test::TempDir dir;
  const ClaveSellado clave(dir.path(), std::make_shared<SecretServiceStore>());
  // Reading does not create: a key appears only through obtener_o_crear().
  EXPECT_FALSE(clave.leer().existe);
  const auto primera = clave.obtener_o_crear();
  ASSERT_TRUE(primera.clave) << primera.error.value_or("");
  EXPECT_TRUE(primera.nueva);
  EXPECT_EQ(primera.clave->size(), 32u);
  const std::string fichero = test::file_bytes(dir / "clave_auditoria.txt");
  EXPECT_THAT(fichero, StartsWith("secret-service:auditoria:"));
  // The file holds a reference to the stored entry; the key must not show up in it as hex.
  EXPECT_EQ(fichero.find(hex(*primera.clave)), std::string::npos);
  // A new object with a new store shares nothing in memory with the first, so an equal key can
  // only have come from the file's reference and the Secret Service.
  const auto otra_vez = ClaveSellado(dir.path(), std::make_shared<SecretServiceStore>()).obtener_o_crear();
  EXPECT_EQ(otra_vez.clave, primera.clave);
  EXPECT_FALSE(otra_vez.nueva);
  EXPECT_EQ(clave.leer().clave, primera.clave);
  // Another installation of the same user has a key of its own.
  test::TempDir otra;
  EXPECT_NE(ClaveSellado(otra.path(), std::make_shared<SecretServiceStore>()).obtener_o_crear().clave, primera.clave);
}

TEST(ClaveSelladoTest, AKeyThatCannotBeReadIsNeverReplaced) {
  test::TempDir dir;
  // A well-formed reference to an entry the store does not have. `existe` stays true with no key,
  // which tells a lost key from one not made yet, and the file is left as it was.
  std::ofstream(dir / "clave_auditoria.txt") << "secret-service:auditoria:0000000000000000\n";
  const ClaveSellado clave(dir.path(), std::make_shared<SecretServiceStore>());
  const auto l = clave.obtener_o_crear();
  EXPECT_FALSE(l.clave);
  EXPECT_TRUE(l.existe);
  EXPECT_THAT(*l.error, HasSubstr("la clave de sellado guardada"));
  EXPECT_EQ(test::file_bytes(dir / "clave_auditoria.txt"), "secret-service:auditoria:0000000000000000\n");
  // The temporary stream closes at the end of the statement, so leer() sees the new content, and
  // the same object reads the file afresh.
  std::ofstream(dir / "clave_auditoria.txt") << "dpapi:AAAA\n";
  EXPECT_THAT(*clave.leer().error, HasSubstr("protegida por otro sistema"));
}

TEST(ClaveSelladoTest, WithoutASecretServiceThereIsNoKeyAndNoFile) {
  test::TempDir dir;
  // Points the store at a bus name that stands for no Secret Service. It must be set before the
  // store is used.
  const test::ScopedEnv sin("SECRET_SERVICE_BUS_NAME", "es.tarnel.prueba.SinServicioDeSecretos");
  const auto l = ClaveSellado(dir.path(), std::make_shared<SecretServiceStore>()).obtener_o_crear();
  EXPECT_FALSE(l.clave);
  EXPECT_FALSE(l.existe);
  EXPECT_THAT(*l.error, HasSubstr("No se pudo guardar la clave de sellado"));
  // No reference is left behind to a key that could not be saved.
  EXPECT_FALSE(std::filesystem::exists(dir / "clave_auditoria.txt"));
}

}  // namespace
}  // namespace tarnel

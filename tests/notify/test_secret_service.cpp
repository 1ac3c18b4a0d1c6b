// The bot token in a real Secret Service (gnome-keyring of the test's private
// D-Bus session, see with-keyring.sh), and what happens without one.

#include <gtest/gtest.h>

#include <fstream>

#include "EntornoTelegram.h"
#include "notify/FicheroTokenLocal.h"
#include "notify/SecretServiceStore.h"
#include "support/file_bytes.h"

namespace tarnel::test {
namespace {

// A bus name nobody owns and D-Bus cannot start: no Secret Service is reachable.
constexpr const char* SIN_SERVICIO = "es.tarnel.prueba.SinServicioDeSecretos";

TEST(SecretServiceTest, TheStoredFileHoldsNoTokenAndReadsBack) {
  TempDir dir;
  const auto secretos = std::make_shared<SecretServiceStore>();
  const FicheroTokenLocal fichero(dir / "tokenLocal.txt", secretos);
  fichero.escribir({BOT_A, TOKEN_A});
  const auto contenido = file_bytes(dir / "tokenLocal.txt");
  // The file holds the bot's name and a reference to the entry under that name; the token itself
  // stays in the Secret Service.
  EXPECT_EQ(contenido, BOT_A + " secret-service:" + BOT_A + "\n");
  EXPECT_EQ(contenido.find("AAHsecreto"), std::string::npos);
  EXPECT_EQ(fichero.leer(), (Token{BOT_A, TOKEN_A}));

  // Storing again for the same bot replaces the secret.
  fichero.escribir({BOT_A, TOKEN_B});
  // A new file object with a new store: TOKEN_B can only come from the service, not from something
  // the first pair kept in memory.
  EXPECT_EQ(FicheroTokenLocal(dir / "tokenLocal.txt", std::make_shared<SecretServiceStore>()).leer(),
            (Token{BOT_A, TOKEN_B}));
}

TEST(SecretServiceTest, AMissingSecretMeansNoBot) {
  EntornoTelegram env;
  // The reference is well formed, but no secret was stored under this name.
  std::ofstream(env.fichero("tokenLocal.txt")) << "Borrado_bot secret-service:Borrado_bot\n";
  const auto c = env.cliente();
  EXPECT_FALSE(c->token().has_value());
  // The client is still built: the failed read ends in one log line and no bot instead of an
  // exception.
  EXPECT_EQ(env.log.con("Telegram: No se pudo leer el token de Telegram guardado").size(), 1U);
}

TEST(SecretServiceTest, ThePlainFormOfEarlierInstallationsIsReadAndProtectedAtOnce) {
  EntornoTelegram env;
  env.token_local_plano(BOT_A, TOKEN_A);
  const auto c = env.cliente();
  EXPECT_EQ(c->token(), (Token{BOT_A, TOKEN_A}));
  // Reading the plain form has a side effect: the token moves to the service and the file is
  // rewritten as a reference.
  EXPECT_EQ(file_bytes(env.fichero("tokenLocal.txt")), BOT_A + " secret-service:" + BOT_A + "\n");
  EXPECT_EQ(env.log.con("Telegram: el token de \"tokenLocal.txt\" se ha guardado protegido").size(), 1U);
  EXPECT_TRUE(env.log.con("AAHsecreto").empty());
  // Read back from the secret store, with nothing more to protect.
  EXPECT_EQ(c->dame_token_local(), (Token{BOT_A, TOKEN_A}));
  EXPECT_EQ(env.cliente()->token(), (Token{BOT_A, TOKEN_A}));
  // Two more reads, one by a new client, leave the count at one: a file that already holds a
  // reference is not protected again.
  EXPECT_EQ(env.log.con("se ha guardado protegido").size(), 1U);
}

TEST(SecretServiceTest, AppliedBotSurvivesARestart) {
  EntornoTelegram env;
  env.api.bot(TOKEN_A, BOT_A);
  {
    const auto c = env.cliente();
    ASSERT_TRUE(c->aplicar_token_local({BOT_A, TOKEN_A}));
  }
  EXPECT_EQ(file_bytes(env.fichero("tokenLocal.txt")).find(TOKEN_A), std::string::npos);
  EXPECT_EQ(env.cliente()->token(), (Token{BOT_A, TOKEN_A}));
  // The new bot is in the audit trail, its token never.
  EXPECT_EQ(env.anotadas(),
            std::vector<std::string>{R"(telegram {"antes":{"bot":null},"despues":{"bot":"MiBot_bot"}})"});
}

// libsecret looks the service up under SECRET_SERVICE_BUS_NAME whenever it
// opens a proxy; set before any thread of the test starts.
class SinSecretServiceTest : public testing::Test {
 protected:
  // The env member is built before SetUp runs, but the clients are built in the test bodies and so
  // find the changed name.
  void SetUp() override { setenv("SECRET_SERVICE_BUS_NAME", SIN_SERVICIO, 1); }
  // The variable belongs to the whole process; left set, it would hide the service from later
  // tests in the same run.
  void TearDown() override { unsetenv("SECRET_SERVICE_BUS_NAME"); }
  TelegramClient::Opciones opciones() { return env.opciones(); }
  // The message must say what failed and which service is missing, without quoting the token.
  void expect_error_claro(const std::runtime_error& e) {
    const std::string texto = e.what();
    EXPECT_NE(texto.find("No se pudo guardar el token de Telegram de forma segura"), std::string::npos) << texto;
    EXPECT_NE(texto.find("(Secret Service) no está disponible"), std::string::npos) << texto;
    EXPECT_EQ(texto.find("AAHsecreto"), std::string::npos) << texto;
  }
  EntornoTelegram env;
};

TEST_F(SinSecretServiceTest, ApplyingABotFailsClearlyAndWritesNothing) {
  // The bot is known to the server, so the token test passes and the failure comes from storing
  // the token.
  env.api.bot(TOKEN_A, BOT_A);
  TelegramClient c({}, env.log.fn(), opciones());
  try {
    c.aplicar_token_local({BOT_A, TOKEN_A});
    ADD_FAILURE() << "the token was stored without a Secret Service";
  } catch (const std::runtime_error& e) {
    expect_error_claro(e);
  }
  // A failed save must leave nothing half done: no file, no token in memory and no polling.
  EXPECT_FALSE(std::filesystem::exists(env.fichero("tokenLocal.txt")));
  EXPECT_FALSE(c.token().has_value());
  EXPECT_FALSE(c.is_inicializado());
  EXPECT_TRUE(env.api.peticiones("getUpdates").empty());
}

TEST_F(SinSecretServiceTest, AnEarlierFileStaysAsItWas) {
  env.token_local_plano(BOT_B, TOKEN_B);
  const auto antes = file_bytes(env.fichero("tokenLocal.txt"));
  env.api.bot(TOKEN_A, BOT_A);
  TelegramClient c({}, env.log.fn(), opciones());
  // Its plain token cannot be protected here: still used as it is, file untouched.
  EXPECT_EQ(file_bytes(env.fichero("tokenLocal.txt")), antes);
  EXPECT_TRUE(env.log.con("se ha guardado protegido").empty());
  // The new bot passes its test but cannot be stored, so bot B stays both in the file and in use.
  // Dropping it first would leave the installation without a bot.
  EXPECT_THROW(c.aplicar_token_local({BOT_A, TOKEN_A}), std::runtime_error);
  EXPECT_EQ(file_bytes(env.fichero("tokenLocal.txt")), antes);
  EXPECT_EQ(c.token(), (Token{BOT_B, TOKEN_B}));
}

TEST_F(SinSecretServiceTest, AProvisionedBotIsNotAdoptedInClear) {
  std::ofstream(env.datos / "mapaTokens.txt") << "250317000001 BotProv_bot " << TOKEN_A << "\n";
  TelegramClient c({}, env.log.fn(), opciones());
  try {
    // Although the client can read a plain token file, it does not fall back to writing one:
    // provisioning throws just as applying a bot does.
    c.escribir_token_local(Mac::from_decimal_string("250317000001"));
    ADD_FAILURE() << "the token was stored without a Secret Service";
  } catch (const std::runtime_error& e) {
    expect_error_claro(e);
  }
  EXPECT_FALSE(std::filesystem::exists(env.fichero("tokenLocal.txt")));
  EXPECT_FALSE(c.token().has_value());
}

}  // namespace
}  // namespace tarnel::test

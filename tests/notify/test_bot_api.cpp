// The Bot API request: form encoding, certificate verification, and the token
// kept out of every error text and log line.

#include <gtest/gtest.h>

#include "EntornoTelegram.h"
#include "notify/BotApi.h"

namespace tarnel::test {
namespace {

// The expected text follows the bytes, not the letters: ñ is two bytes in UTF-8 and becomes
// %C3%B1. A literal + becomes %2B, since a bare one would be read back as a blank. The characters
// ~ . _ - pass through unchanged.
TEST(BotApiForm, EncodesBlanksAsPlusAndEverythingElseByPercent) {
  EXPECT_EQ(BotApi::codificar_formulario({{"chat_id", "-42"}, {"text", "Hola mundo & ñ=1+2/ok~._-"}}),
            "chat_id=-42&text=Hola+mundo+%26+%C3%B1%3D1%2B2%2Fok~._-");
  // Keys are encoded like values, and an empty value keeps its equals sign.
  EXPECT_EQ(BotApi::codificar_formulario({{"a b", ""}}), "a+b=");
}

TEST(BotApiScrub, ReplacesTheTokenInEveryForm) {
  const std::string token = "123:SeCrEtO";
  // Three forms are covered: the token as it is, the token with its colon percent-encoded, and the
  // half after the colon alone. Each ends as a single ***, so no 123: is left in front of it.
  EXPECT_EQ(BotApi::sin_token("x /bot123:SeCrEtO/y 123%3ASeCrEtO SeCrEtO", token), "x /bot***/y *** ***");
  EXPECT_EQ(BotApi::sin_token("sin nada", token), "sin nada");
}

class BotApiTest : public testing::Test {
 protected:
  EntornoTelegram env;
};

TEST_F(BotApiTest, SendsAFormEncodedPostThatDecodesToTheText) {
  const std::string texto = "Alarma Temperatura en Dispositivo Cámara 1: 30.5ºC & más";
  env.token_local_plano(BOT_A, TOKEN_A);
  const auto c = env.cliente();
  c->send_text(-100777, texto);
  const auto envios = env.api.peticiones("sendMessage");
  ASSERT_EQ(envios.size(), 1U);
  EXPECT_EQ(envios[0].verbo, "POST");
  EXPECT_EQ(envios[0].token, TOKEN_A);
  // rfind from position 0 tests for a prefix, so a charset parameter after the media type would
  // still pass.
  EXPECT_EQ(envios[0].content_type.rfind("application/x-www-form-urlencoded", 0), 0U);
  EXPECT_EQ(envios[0].cuerpo, BotApi::codificar_formulario({{"chat_id", "-100777"}, {"text", texto}}));
  // The raw body was compared with the encoder's own output; the decoded text is what would show
  // an encoder that is consistently wrong.
  EXPECT_EQ(envios[0].parametro("text"), texto);
  EXPECT_EQ(envios[0].parametro("chat_id"), "-100777");
}

TEST_F(BotApiTest, ServersWithoutATrustedCertificateAreRefused) {
  BotApiFalsa otro(env.dir.path(), "otro");
  // The second server knows the same bot, so a refusal below cannot come from an unknown token.
  otro.bot(TOKEN_A, BOT_A);
  struct Caso {
    const char* que;
    std::optional<std::filesystem::path> ca;
  };
  const std::vector<Caso> casos = {{"another server's certificate", env.api.ca()}, {"the system's store", std::nullopt}};
  for (const auto& caso : casos) {
    const BotApi api(otro.base(), caso.ca);
    try {
      api.llamar(TOKEN_A, "getMe", {}, 8.0);
      ADD_FAILURE() << caso.que << ": the request went through";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("Error de conexión con Telegram"), std::string::npos) << e.what();
    }
  }
  // The token travels in the request path, so the refusal has to come before a request is written,
  // not after an answer.
  EXPECT_TRUE(otro.peticiones().empty());

  auto o = env.opciones();
  o.base_api = otro.base();
  const TelegramClient c({}, env.log.fn(), o);
  // The same failure through the client: probar_token turns it into false instead of throwing.
  EXPECT_FALSE(c.probar_token({BOT_A, TOKEN_A}));
}

TEST_F(BotApiTest, TokensThatWouldChangeTheAddressAreNotSent) {
  const BotApi api(env.api.base(), env.api.ca());
  // Each token would alter the URL or the request around it: nothing at all, extra path segments,
  // a query, a fragment, a blank, a header line after CR LF, an encoded slash.
  for (const std::string_view token : {"", "1:a/../../getMe", "1:a?x=1", "1:a#b", "1:a b", "1:a\r\nHost: x", "1:%2F"}) {
    EXPECT_THROW(api.llamar(std::string(token), "getMe", {}, 8.0), std::runtime_error) << token;
  }
  EXPECT_TRUE(env.api.peticiones().empty());
}

TEST_F(BotApiTest, AnswersThatAreNotJsonObjectsAreErrors) {
  const BotApi api(env.api.base(), env.api.ca());
  // The status is 200 each time, so only the body can cause the error. The last two are valid
  // JSON, but not objects.
  for (const std::string_view cuerpo : {"<html></html>", "", "[]", "\"ok\""}) {
    env.api.respuesta_envios(200, std::string(cuerpo));
    EXPECT_THROW(api.llamar(TOKEN_A, "sendMessage", {{"chat_id", "1"}, {"text", "x"}}, 8.0), std::runtime_error)
        << cuerpo;
  }
}

// Every failing request, logged or thrown, is checked for the token and for its secret half.
TEST_F(BotApiTest, TheTokenAppearsInNoLogLineAndNoErrorText) {
  // This relies on a colon in TOKEN_A: without one, npos + 1 wraps to 0 and secreto would be the
  // whole token.
  const std::string secreto = TOKEN_A.substr(TOKEN_A.find(':') + 1);
  std::vector<std::string> textos;
  env.token_local_plano(BOT_A, TOKEN_A);
  env.registrados("[1, -2]");
  env.api.eco_de_ruta(true);
  env.api.respuesta_envios(404, R"({"ok":false,"description":"Not Found"})");
  {
    const auto c = env.cliente();
    c->send_text_all("hola");
    EXPECT_EQ(env.log.con("Telegram: no se pudo enviar a 1: Telegram respondió HTTP 404: Fallo en /bot***/sendMessage")
                  .size(),
              1U);
    EXPECT_EQ(env.log.con("Telegram: no se pudo enviar a -2: ").size(), 1U);
    try {
      // send_text throws what send_text_all logs, so its text is collected by hand.
      c->send_text(1, "hola");
      ADD_FAILURE() << "send_text did not fail";
    } catch (const std::exception& e) {
      textos.emplace_back(e.what());
    }
    // A failing poll and a failing token test, both with the path echoed.
    env.api.fallar_polls(TOKEN_A, 1);
    c->inicializar();
    // The last argument passes over the requests already made: two sends to all, one direct send
    // and the failed poll make four. The wait therefore ends at the repeated poll, after the
    // failure was handled.
    EXPECT_TRUE(env.api.esperar_poll(TOKEN_A, 1, 4));
    env.api.get_me(TOKEN_A, 500, "{}");
    EXPECT_FALSE(c->probar_token({BOT_A, TOKEN_A}));
  }
  // Nobody listening: libcurl's own error texts.
  {
    auto o = env.opciones();
    o.base_api = "https://127.0.0.1:1";
    TelegramClient c({}, env.log.fn(), o);
    c.send_text_all("hola");
    EXPECT_FALSE(c.probar_token({BOT_A, TOKEN_A}));
    try {
      c.send_text(1, "hola");
      ADD_FAILURE() << "send_text did not fail";
    } catch (const std::exception& e) {
      textos.emplace_back(e.what());
    }
  }
  const auto lineas = env.log.lineas();
  textos.insert(textos.end(), lineas.begin(), lineas.end());
  // Without a minimum, the loop below would pass on an empty list.
  EXPECT_GE(textos.size(), 8U);
  for (const auto& texto : textos) {
    EXPECT_EQ(texto.find(secreto), std::string::npos) << texto;
    EXPECT_EQ(texto.find("AAHsecreto"), std::string::npos) << texto;
  }
  EXPECT_FALSE(env.log.con("Error de conexión con Telegram").empty());
}

}  // namespace
}  // namespace tarnel::test

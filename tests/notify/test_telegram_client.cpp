// TelegramClient against a Bot API on loopback TLS: token test, commands,
// subscription with the installation's code, polling, bot changes.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "EntornoTelegram.h"
#include "support/file_bytes.h"

namespace tarnel::test {
namespace {

const std::string PIDE_CODIGO =
    "Para recibir avisos escribe /avisos seguido del código que muestra Tarnel en «Configurar Telegram».";
const std::string AYUDA =
    "Comandos disponibles:\n/avisos CÓDIGO - Activar avisos y alertas\n/baja - Desactivar avisos automaticos\n"
    "/estado - Consultar el estado\n/pendientes - Excursiones sin reconocer\n/reconocer N - Reconocer la excursión nº N";
const std::string ALTA = "Alta completada. A partir de ahora recibiras avisos y alertas de Tarnel.";
const std::string YA_ALTA = "Ya estabas dado de alta para recibir avisos.";

// A code of the same length that differs only in its first digit, so it is refused for its value
// and not its form: "312045" becomes "412045", and a leading 9 turns into 0. The code must not be
// empty.
std::string otro_codigo(std::string codigo) {
  codigo[0] = codigo[0] == '9' ? '0' : static_cast<char>(codigo[0] + 1);
  return codigo;
}

// The stored token is written before any client exists, so each client made in a test finds bot A.
// Clients are locals of the test bodies and therefore end before env, which holds the server, log
// and clock they work with.
class TelegramClientTest : public testing::Test {
 protected:
  void SetUp() override {
    env.api.bot(TOKEN_A, BOT_A);
    env.token_local_plano(BOT_A, TOKEN_A);
  }

  // A client polling bot A, with its first poll seen.
  std::unique_ptr<TelegramClient> polling() {
    auto c = env.cliente();
    c->inicializar();
    EXPECT_TRUE(env.api.esperar_poll(TOKEN_A, 1));
    return c;
  }

  // Sends `texto` from `chat` to bot A and returns the replies to that chat,
  // once the client has confirmed the update with its next poll.
  std::vector<std::string> decir(std::int64_t chat, const std::string& texto) {
    // Counted before sending, so that only the replies to this text are returned and not those of
    // earlier calls for the same chat.
    const auto antes = env.api.enviados_a(chat).size();
    const auto id = env.api.mensaje(TOKEN_A, chat, texto);
    // A poll with offset id + 1 confirms the update, and the client sends it only after handling
    // the text. An empty result therefore means that the chat got no answer, not that the answer
    // is still to come. The client must already be polling.
    EXPECT_TRUE(env.api.esperar_poll(TOKEN_A, id + 1)) << texto;
    const auto todos = env.api.enviados_a(chat);
    return {todos.begin() + static_cast<std::ptrdiff_t>(antes), todos.end()};
  }

  EntornoTelegram env;
};

TEST_F(TelegramClientTest, TokenTestComparesTheUserNameIgnoringCase) {
  struct Caso {
    const char* que;
    int estado;
    std::string cuerpo;
    bool aceptado;
  };
  // The name decides only when the reply carries one that is not empty; without it, "ok":true is
  // enough. An HTTP error or a body that is not a JSON object counts as a refusal and does not
  // throw.
  const std::vector<Caso> casos = {
      {"same name in another case", 200, R"({"ok":true,"result":{"username":"mIbOt_BOT"}})", true},
      {"another name", 200, R"({"ok":true,"result":{"username":"OtroBot_bot"}})", false},
      {"no user name", 200, R"({"ok":true,"result":{"id":5}})", true},
      {"empty user name", 200, R"({"ok":true,"result":{"username":""}})", true},
      {"ok false", 200, R"({"ok":false,"result":{"username":"MiBot_bot"}})", false},
      {"ok missing", 200, R"({"result":{"username":"MiBot_bot"}})", false},
      {"HTTP error", 401, R"({"ok":false,"description":"Unauthorized"})", false},
      {"not JSON", 200, "<html>hola</html>", false},
      {"JSON but no object", 200, "[1,2]", false},
  };
  const auto c = env.cliente();
  for (const auto& caso : casos) {
    // The same bot and token are tried each time; only the server's reply changes between cases.
    env.api.get_me(TOKEN_B, caso.estado, caso.cuerpo);
    EXPECT_EQ(c->probar_token({BOT_A, TOKEN_B}), caso.aceptado) << caso.que;
  }
  const auto get_me = env.api.peticiones("getMe");
  ASSERT_FALSE(get_me.empty());
  EXPECT_EQ(get_me.front().verbo, "GET");
  EXPECT_EQ(get_me.front().cuerpo, "");
}

TEST_F(TelegramClientTest, WithoutABotNothingPollsOrSends) {
  std::filesystem::remove(env.fichero("tokenLocal.txt"));
  // There are subscribers on purpose: with an empty list, send_text_all would send nothing even
  // with a bot, and the silence would prove little.
  env.registrados("[1, 2]");
  const auto c = env.cliente();
  c->inicializar();
  c->send_text_all("hola");
  c->send_text(1, "hola");
  EXPECT_FALSE(c->is_inicializado());
  EXPECT_FALSE(c->token().has_value());
  EXPECT_EQ(c->get_cadena_nombre_bot(), "El token no se ha establecido");
  EXPECT_TRUE(env.api.peticiones().empty());
}

TEST_F(TelegramClientTest, StartsPollingWithTheStoredBot) {
  const auto c = polling();
  EXPECT_TRUE(c->is_inicializado());
  EXPECT_EQ(c->get_cadena_nombre_bot(), "https://t.me/MiBot_bot");
  EXPECT_EQ(env.log.con("Telegram inicializado: @MiBot_bot").size(), 1U);
  const auto poll = env.api.peticiones("getUpdates").front();
  EXPECT_EQ(poll.verbo, "POST");
  // The body is compared whole: a long poll of 20 seconds, starting at offset 1 because no update
  // has been handled yet.
  EXPECT_EQ(poll.cuerpo, "timeout=20&offset=1");
}

TEST_F(TelegramClientTest, SubscribesWithTheCodeAndUnsubscribes) {
  const auto c = polling();
  const std::string codigo = c->codigo_alta();
  ASSERT_EQ(codigo.size(), 6U);

  EXPECT_EQ(decir(42, "/avisos " + codigo), std::vector<std::string>{ALTA});
  // The file is compared byte by byte after each change, down to the indentation and the missing
  // final newline. It follows the order of subscription.
  EXPECT_EQ(file_bytes(env.fichero("listaRegistrados_python.json")), "[\n  42\n]");
  // Capitals and blanks around the command; the code never reaches the log.
  EXPECT_EQ(decir(42, "  /AVISOS   " + codigo + "  "), std::vector<std::string>{YA_ALTA});
  // A negative id, as Telegram gives to groups, and the command without its slash.
  EXPECT_EQ(decir(-100123, "avisos " + codigo), std::vector<std::string>{ALTA});
  EXPECT_EQ(c->registrados(), (std::vector<std::int64_t>{42, -100123}));
  EXPECT_EQ(file_bytes(env.fichero("listaRegistrados_python.json")), "[\n  42,\n  -100123\n]");
  // Three messages carried the code, but they differ in case, blanks and slash, so only the first
  // matches this text. The next check covers all of them by looking for the code itself.
  EXPECT_EQ(env.log.con("Ana dice: /avisos ******").size(), 1U);
  EXPECT_TRUE(env.log.con(codigo).empty());

  EXPECT_EQ(decir(42, "/baja"), std::vector<std::string>{"Baja completada. Ya no recibiras avisos automaticos de Tarnel."});
  EXPECT_EQ(file_bytes(env.fichero("listaRegistrados_python.json")), "[\n  -100123\n]");
  EXPECT_EQ(decir(42, "baja"), std::vector<std::string>{"No estabas dado de alta para recibir avisos."});
  EXPECT_EQ(env.log.con("Ana dice: /baja").size(), 1U);
  // Each subscription and removal is in the audit trail; a repeated one is not.
  EXPECT_EQ(env.anotadas(), (std::vector<std::string>{R"(chat_alta {"chat":42,"bot":"MiBot_bot"})",
                                                      R"(chat_alta {"chat":-100123,"bot":"MiBot_bot"})",
                                                      R"(chat_baja {"chat":42,"bot":"MiBot_bot"})"}));

  // A new client reads the subscribers back.
  const auto otro = env.cliente();
  EXPECT_EQ(otro->registrados(), (std::vector<std::int64_t>{-100123}));
}

TEST_F(TelegramClientTest, AnUnreadableSubscriberFileIsSetAsideAndANewListStarted) {
  // Read silently as "no subscribers", the next subscription wrote over it.
  const std::string cortado = "[\n  42,\n  -100123,\n  77";
  env.registrados(cortado);
  const auto c = polling();
  EXPECT_TRUE(c->registrados().empty());
  std::vector<std::filesystem::path> apartados;
  // The name of the set-aside file has a part the test cannot know in advance, so the folder is
  // searched by prefix. Exactly one match is expected, and the original name must be free
  // afterwards: the file is moved, not copied.
  for (const auto& entrada : std::filesystem::directory_iterator(env.datos)) {
    if (entrada.path().filename().string().starts_with("listaRegistrados_python.no-leido-")) {
      apartados.push_back(entrada.path());
    }
  }
  ASSERT_EQ(apartados.size(), 1U);
  EXPECT_EQ(apartados.front().extension(), ".json");
  EXPECT_EQ(file_bytes(apartados.front()), cortado);
  EXPECT_FALSE(std::filesystem::exists(env.fichero("listaRegistrados_python.json")));
  EXPECT_EQ(env.log.con("Telegram: la lista de avisos " + env.fichero("listaRegistrados_python.json").string() +
                        " no se pudo leer (no es una lista JSON); se ha guardado sin cambios como " +
                        apartados.front().string() + " y se empieza una lista vacia")
                .size(),
            1U);

  EXPECT_EQ(decir(42, "/avisos " + c->codigo_alta()), std::vector<std::string>{ALTA});
  // Only the new chat is listed. The ids in the damaged file are not recovered from it, not even
  // those that were complete.
  EXPECT_EQ(file_bytes(env.fichero("listaRegistrados_python.json")), "[\n  42\n]");
  EXPECT_EQ(file_bytes(apartados.front()), cortado) << "the set-aside list is never written";
}

TEST_F(TelegramClientTest, AvisosWithoutTheRightCodeIsRefused) {
  const auto c = polling();
  const std::string codigo = c->codigo_alta();
  // The right code with a digit added or one missing is refused, so neither a prefix nor a longer
  // text will do. Six of these are /avisos from one chat and the sixth is still answered, so the
  // five before it cannot all count towards the limit of five wrong codes tested below.
  const std::vector<std::string> textos = {"/avisos",
                                          "avisos",
                                          "/avisos " + otro_codigo(codigo),
                                          "/avisos " + codigo + "0",
                                          "/avisos " + codigo.substr(0, 5),
                                          "/avisos por favor",
                                          "/estado",
                                          "estado"};
  for (const auto& texto : textos) {
    EXPECT_EQ(decir(7, texto), std::vector<std::string>{PIDE_CODIGO}) << texto;
  }
  EXPECT_TRUE(c->registrados().empty());
  EXPECT_FALSE(std::filesystem::exists(env.fichero("listaRegistrados_python.json")));
}

TEST_F(TelegramClientTest, AChatThatKeepsGuessingTheCodeIsIgnoredForAnHour) {
  const auto c = polling();
  const std::string codigo = c->codigo_alta();
  // Five wrong codes are each answered with the hint; the fifth completes the limit, and the
  // silence begins with the next message.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(decir(9, "/avisos " + otro_codigo(codigo)), std::vector<std::string>{PIDE_CODIGO}) << i;
  }
  // From the sixth attempt on, right code included, nothing is answered or logged.
  EXPECT_TRUE(decir(9, "/avisos " + otro_codigo(codigo)).empty());
  EXPECT_TRUE(decir(9, "/avisos").empty());
  // The test clock moves only when told to, so the edge can be hit exactly: at 3599 seconds the
  // guesses still count, and the last second added further down makes 3600 and frees the chat.
  env.reloj->advance(3599.0);
  EXPECT_TRUE(decir(9, "avisos " + codigo).empty());
  EXPECT_TRUE(c->registrados().empty());
  // One line for each answered guess; the three ignored messages leave none. The warning about the
  // chat is written once, not again for every message that is dropped.
  EXPECT_EQ(env.log.con("Ana dice: /avisos").size(), 5U);
  EXPECT_EQ(env.log.con("códigos de alta erróneos desde el chat 9").size(), 1U);
  // Other chats and other commands are not held back.
  EXPECT_EQ(decir(10, "/avisos " + codigo), std::vector<std::string>{ALTA});
  EXPECT_EQ(decir(9, "/start"), std::vector<std::string>{AYUDA});

  // The hour over, the chat may subscribe.
  env.reloj->advance(1.0);
  EXPECT_EQ(decir(9, "/avisos " + codigo), std::vector<std::string>{ALTA});
  // Chat 10 comes first because it subscribed while 9 was being ignored.
  EXPECT_EQ(c->registrados(), (std::vector<std::int64_t>{10, 9}));
}

TEST_F(TelegramClientTest, WrongCodesSpreadOverMoreThanAnHourAreNotLimited) {
  const auto c = polling();
  const std::string codigo = c->codigo_alta();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(decir(9, "/avisos " + otro_codigo(codigo)), std::vector<std::string>{PIDE_CODIGO});
  }
  // The first four guesses are exactly 3600 seconds old when the next four arrive and no longer
  // count. Eight wrong codes in all, but never five within an hour, so the right one is accepted
  // at once.
  env.reloj->advance(3600.0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(decir(9, "/avisos " + otro_codigo(codigo)), std::vector<std::string>{PIDE_CODIGO});
  }
  EXPECT_EQ(decir(9, "/avisos " + codigo), std::vector<std::string>{ALTA});
  EXPECT_TRUE(env.log.con("códigos de alta erróneos").empty());
}

TEST_F(TelegramClientTest, SubscribedChatsStaySubscribedAndNeedNoCode) {
  env.registrados("[\n  55\n]");
  const auto c = polling();
  EXPECT_EQ(decir(55, "/avisos"), std::vector<std::string>{YA_ALTA});
  // A wrong code makes no difference here: whether the chat is already subscribed is decided
  // before the code is looked at.
  EXPECT_EQ(decir(55, "/avisos 12"), std::vector<std::string>{YA_ALTA});
  EXPECT_EQ(decir(55, "/estado"), std::vector<std::string>{"No hay dispositivos Tarnel registrados en el software."});
}

TEST_F(TelegramClientTest, StatusListsEveryDeviceInStoreOrderOnlyToSubscribers) {
  env.registrados("[55]");
  auto d1 = env.dispositivo("Camara 1");
  d1->ultima_sincro = "17/03/2025 14:05";
  d1->ultima_temp = "22.65ºC";
  // Battery readings become percentages in the reply: 190 gives 50% and 179 gives 23%, while the
  // third device, whose reading is left as it was created, shows 100%.
  d1->configuracion.lectura_bat = 190;
  auto d2 = env.dispositivo("Camara 2");
  // With this device type the reading shown is the humidity, marked HR, instead of the
  // temperature.
  d2->configuracion.set_tipo_dispositivo_desde_registrador(2);
  d2->ultima_humedad = "45.67%";
  d2->configuracion.lectura_bat = 179;
  // Has no name, so its MAC in decimal takes the place of one. A device that was never
  // synchronized keeps the label with nothing after it.
  auto d3 = std::make_shared<Dispositivo>();
  d3->configuracion.mac = Mac::from_decimal_string("250317000003");
  d3->ultima_temp = "-0.79ºC";
  env.dispositivos.push_back(d3);

  // The device lock is never held while a request runs.
  std::vector<bool> libre;
  env.api.al_enviar([&](const Peticion&) {
    // try_lock fails while another thread holds the lock, so each entry tells whether the client
    // had let go of it when its request arrived. It is released at once, or the client would block
    // on its next use.
    const bool ok = env.cerrojo.try_lock();
    if (ok) {
      env.cerrojo.unlock();
    }
    libre.push_back(ok);
  });
  const auto c = polling();
  EXPECT_EQ(decir(55, "/estado"), (std::vector<std::string>{
                                      "Dispositivo: Camara 1\nUltima sincronizacion: 17/03/2025 14:05\n"
                                      "Lectura: 22.65ºC\nBateria: 50%",
                                      "Dispositivo: Camara 2\nUltima sincronizacion: \nLectura: HR 45.67%\nBateria: 23%",
                                      "Dispositivo: 250317000003\nUltima sincronizacion: \nLectura: -0.79ºC\n"
                                      "Bateria: 100%",
                                  }));
  // One message for each device, hence three entries. The check comes before chat 56 writes, since
  // the reply to it would add a fourth.
  EXPECT_EQ(libre, std::vector<bool>(3, true));
  EXPECT_EQ(decir(56, "/estado"), std::vector<std::string>{PIDE_CODIGO});
}

TEST_F(TelegramClientTest, StatusAddsEachDevicesRecordLinesAskedWithoutTheDeviceLock) {
  env.registrados("[55]");
  env.dispositivo("Camara 1")->ultima_temp = "22.65ºC";
  std::vector<bool> libre;
  // Receives the MAC of the device being described and notes whether the device lock was free
  // during the call. It is set before polling() creates the client.
  env.lineas_estado = [&](const Mac& mac) {
    const bool ok = env.cerrojo.try_lock();
    if (ok) {
      env.cerrojo.unlock();
    }
    libre.push_back(ok);
    return std::vector<std::string>{"Historial: completo (4 muestras)", "de " + mac.to_decimal_string()};
  };
  const auto c = polling();
  const auto respuesta = decir(55, "/estado");
  ASSERT_EQ(respuesta.size(), 1U);
  // The extra lines follow the battery line in the order returned, each on its own line. The part
  // before "Bateria" is left out, as the previous test compares it.
  EXPECT_EQ(respuesta[0].substr(respuesta[0].find("Bateria")), "Bateria: 100%\nHistorial: completo (4 muestras)\nde " +
                                                                   env.dispositivos[0]->get_mac().to_decimal_string());
  EXPECT_EQ(libre, std::vector<bool>{true});
}

TEST_F(TelegramClientTest, OtherTextsGetTheHelp) {
  const auto c = polling();
  // A command has to match whole: a bot suffix, an extra word or an extra letter turns it into
  // ordinary text. Chat 8 is not subscribed, so "/estado ahora" taken as /estado would have
  // brought the code hint instead of the help.
  for (const std::string_view texto : {"/start", "hola", "/avisos@MiBot_bot", "/estado ahora", "/bajas"}) {
    EXPECT_EQ(decir(8, std::string(texto)), std::vector<std::string>{AYUDA}) << texto;
  }
  EXPECT_EQ(env.log.con("Ana dice: /estado ahora").size(), 1U);
}

TEST_F(TelegramClientTest, UpdatesWithoutTextOrChatAreIgnoredAndNotLogged) {
  const auto c = polling();
  // In order: a message without text, an edited one, one without a chat, one with only blanks, a
  // message that is not an object and an update with nothing in it. Those naming chat 9 would show
  // up among its replies if they were handled.
  env.api.update(TOKEN_A, R"("message":{"message_id":1,"chat":{"id":9},"from":{"id":9},"photo":[{"file_id":"x"}]})");
  env.api.update(TOKEN_A, R"("edited_message":{"message_id":1,"chat":{"id":9},"text":"/estado"})");
  env.api.update(TOKEN_A, R"("message":{"message_id":1,"text":"/start"})");
  env.api.update(TOKEN_A, R"("message":{"message_id":1,"chat":{"id":"9"},"text":"  "})");
  env.api.update(TOKEN_A, R"("message":"raro")");
  const auto id = env.api.update(TOKEN_A, "");
  // Sender without a name, chat id only in "from".
  const auto ultimo = env.api.update(TOKEN_A, R"("message":{"from":{"id":9},"text":"hola"})");
  // The offset passes all seven updates, so the odd ones were confirmed like the rest. One left
  // unconfirmed would be delivered again at every poll.
  ASSERT_TRUE(env.api.esperar_poll(TOKEN_A, ultimo + 1));
  EXPECT_GT(ultimo, id);
  EXPECT_EQ(env.api.enviados_a(9), std::vector<std::string>{AYUDA});
  // A sender without a name appears as "Usuario", and this is the only line logged for the seven
  // updates.
  EXPECT_EQ(env.log.con(" dice: "), std::vector<std::string>{"Usuario dice: hola"});
}

TEST_F(TelegramClientTest, AFailedPollIsRepeatedWithTheSameOffsetAfterFiveSeconds) {
  env.api.fallar_polls(TOKEN_A, 1);
  const auto c = env.cliente();
  c->inicializar();
  // The failed poll and its repetition both carry offset 1, so the offset cannot tell them apart
  // and the requests are counted instead.
  ASSERT_TRUE(env.api.esperar([](const std::vector<Peticion>& ps) {
    return std::count_if(ps.begin(), ps.end(), [](const Peticion& p) { return p.metodo == "getUpdates"; }) >= 2;
  }));
  const auto polls = env.api.peticiones("getUpdates");
  EXPECT_EQ(polls[0].parametro("offset"), "1");
  EXPECT_EQ(polls[1].parametro("offset"), "1");
  // The pause is taken on the test clock, which adds up the time slept, so five seconds are
  // checked without waiting for them.
  EXPECT_NEAR(env.reloj->slept(), 5.0, 1e-6);
  EXPECT_EQ(env.log.con("Telegram: error al consultar mensajes: Telegram respondió HTTP 500").size(), 1U);
}

TEST_F(TelegramClientTest, AReplyThatCannotBeSentIsNotHandledAgain) {
  const auto c = polling();
  // Every send fails from here on. The update must be confirmed all the same; otherwise it would
  // come back with each poll and its reply be tried without end.
  env.api.respuesta_envios(502, R"({"ok":false,"description":"Bad Gateway"})");
  const auto id = env.api.mensaje(TOKEN_A, 3, "/start");
  ASSERT_TRUE(env.api.esperar_poll(TOKEN_A, id + 1));
  EXPECT_EQ(env.api.enviados_a(3).size(), 1U);
  // A single pause of five seconds, the same as after a failed poll.
  EXPECT_NEAR(env.reloj->slept(), 5.0, 1e-6);
}

TEST_F(TelegramClientTest, ApplyingABotReplacesThePollingThread) {
  // The server keeps bot A's request open, so the old thread is in the middle of a poll when the
  // bot is changed.
  env.api.retener_polls(TOKEN_A, true);
  const auto c = polling();
  const auto codigo = c->codigo_alta();
  env.api.bot(TOKEN_B, BOT_B);

  // A token that fails its test changes nothing.
  EXPECT_FALSE(c->aplicar_token_local({"Intruso_bot", TOKEN_B}));
  EXPECT_EQ(c->token(), (Token{BOT_A, TOKEN_A}));
  EXPECT_EQ(file_bytes(env.fichero("tokenLocal.txt")), BOT_A + " secret-service:" + BOT_A + "\n");

  // Bot A's poll is still held by the server: the new poller can only start
  // once the old one has abandoned it and ended.
  const auto antes = env.api.peticiones().size();
  ASSERT_TRUE(c->aplicar_token_local({BOT_B, TOKEN_B}));
  ASSERT_TRUE(env.api.esperar_poll(TOKEN_B, 1, antes));
  EXPECT_EQ(c->token(), (Token{BOT_B, TOKEN_B}));
  EXPECT_TRUE(c->is_inicializado());
  EXPECT_EQ(env.log.con("Telegram inicializado: @OtroBot_bot").size(), 1U);
  const auto fichero = file_bytes(env.fichero("tokenLocal.txt"));
  EXPECT_EQ(fichero, BOT_B + " secret-service:" + BOT_B + "\n");

  // What bot A's pending request would have brought is not handled by anyone.
  env.api.mensaje(TOKEN_A, 5, "/avisos " + codigo);
  env.api.retener_polls(TOKEN_A, false);
  const auto id = env.api.mensaje(TOKEN_B, 6, "/start");
  ASSERT_TRUE(env.api.esperar_poll(TOKEN_B, id + 1));
  EXPECT_EQ(env.api.enviados_a(6), std::vector<std::string>{AYUDA});
  EXPECT_TRUE(env.api.enviados_a(5).empty());
  EXPECT_TRUE(c->registrados().empty());
  const auto polls = env.api.peticiones("getUpdates");
  // The held request is the only poll bot A ever got: the old thread did not go round again after
  // the change.
  EXPECT_EQ(std::count_if(polls.begin(), polls.end(), [](const Peticion& p) { return p.token == TOKEN_A; }), 1);
  for (const auto& p : env.api.peticiones("sendMessage")) {
    EXPECT_EQ(p.token, TOKEN_B);
  }
}

TEST_F(TelegramClientTest, ANewBotStartsFromTheFirstUpdate) {
  const auto c = polling();
  const auto id = env.api.mensaje(TOKEN_A, 3, "/start");
  // Bot A's offset has now moved past 1. Update numbers belong to each bot, so carrying this
  // offset over to bot B could skip messages that B has waiting; its first poll has to ask from 1.
  ASSERT_TRUE(env.api.esperar_poll(TOKEN_A, id + 1));
  env.api.bot(TOKEN_B, BOT_B);
  const auto antes = env.api.peticiones().size();
  ASSERT_TRUE(c->aplicar_token_local({BOT_B, TOKEN_B}));
  EXPECT_TRUE(env.api.esperar_poll(TOKEN_B, 1, antes));
}

TEST_F(TelegramClientTest, StopEndsPollingAndIsInicializadoTurnsFalse) {
  env.api.retener_polls(TOKEN_A, true);
  auto c = polling();
  c->stop();
  EXPECT_FALSE(c->is_inicializado());
  // The held request is abandoned, so destroying the client does not wait for the server.
  c.reset();
  // Still the one held request: neither stop nor the destruction of the client starts another
  // poll.
  EXPECT_EQ(env.api.peticiones("getUpdates").size(), 1U);
}

// Closing is never held by a peer that stopped answering: stop abandons the
// send in flight, and the chats after it are not tried. The server still
// holds the request when the call has returned.
TEST_F(TelegramClientTest, StopAbandonsASendInFlight) {
  env.registrados("[55, 56]");
  const auto c = env.cliente();
  env.api.retener_envios(true);
  // Starts as true, so the false expected below can only come from send_text_all.
  bool todos = true;
  // The call blocks while the server holds its request, so it needs a thread of its own for stop
  // to be called meanwhile.
  std::thread envio([&] { todos = c->send_text_all("Alarma"); });
  // The request must have reached the server before stop is called. A send that began after the
  // stop would go out normally, as the end of the test shows, and nothing would be abandoned.
  ASSERT_TRUE(env.api.esperar_envios(1));
  c->stop();
  envio.join();
  EXPECT_FALSE(todos);
  EXPECT_EQ(env.log.con("Telegram: no se pudo enviar a 55: Petición a Telegram cancelada").size(), 1U);
  // Only chat 55 was tried; the loop over the subscribers ended there instead of going on to 56.
  EXPECT_EQ(env.api.peticiones("sendMessage").size(), 1U);
  env.api.retener_envios(false);

  // Sends started after the stop go out as before.
  EXPECT_TRUE(c->send_text_all("Otra"));
  EXPECT_EQ(env.api.enviados_a(56), std::vector<std::string>{"Otra"});
}

// Unlike the fixture above, it stores no token, because a logger's bot is taken only when there is
// no token file yet.
class ProvisioningTest : public testing::Test {
 protected:
  EntornoTelegram env;
};

TEST_F(ProvisioningTest, APairedLoggerBringsItsBotOnce) {
  // Each line holds a logger's MAC in decimal, a bot name and a token. Logger 250317000001 is in
  // both folders with different bots, so the name adopted tells which file was used.
  std::ofstream(env.datos / "mapaTokens.txt") << "250317000001 BotDatos_bot " << TOKEN_B << "\n"
                                              << "250317000002   Segundo_bot\t" << TOKEN_B << " extra\n";
  std::ofstream(env.recursos / "mapaTokens.txt") << "250317000001 BotProv_bot " << TOKEN_A << "\n"
                                                 << "250317000003 SinToken_bot\n";
  const auto c = env.cliente();
  c->inicializar();
  EXPECT_FALSE(c->is_inicializado());

  c->escribir_token_local(Mac::from_decimal_string("250317000003"));  // a line with two fields
  c->escribir_token_local(Mac::from_decimal_string("250317000009"));  // no entry
  EXPECT_FALSE(std::filesystem::exists(env.fichero("tokenLocal.txt")));

  // The resource folder's entry wins; no token test is made.
  c->escribir_token_local(Mac::from_decimal_string("250317000001"));
  // The client was initialized without a bot, and adopting one is enough to start polling;
  // inicializar is not called again.
  EXPECT_EQ(c->token(), (Token{"BotProv_bot", TOKEN_A}));
  EXPECT_TRUE(c->is_inicializado());
  EXPECT_TRUE(env.api.esperar_poll(TOKEN_A, 1));
  EXPECT_TRUE(env.api.peticiones("getMe").empty());
  const auto fichero = file_bytes(env.fichero("tokenLocal.txt"));
  EXPECT_EQ(fichero, "BotProv_bot secret-service:BotProv_bot\n");

  // This logger has a complete entry, but a bot is already stored, so pairing a second logger
  // changes neither the bot in use nor the file.
  c->escribir_token_local(Mac::from_decimal_string("250317000002"));
  EXPECT_EQ(c->token(), (Token{"BotProv_bot", TOKEN_A}));
  EXPECT_EQ(file_bytes(env.fichero("tokenLocal.txt")), fichero);

  // A later start reads the protected token back.
  c->stop();
  const auto otro = env.cliente();
  EXPECT_EQ(otro->token(), (Token{"BotProv_bot", TOKEN_A}));
}

TEST_F(ProvisioningTest, AnyTokenFileKeepsTheProvisionedBotOut) {
  std::ofstream(env.datos / "mapaTokens.txt") << "250317000001 BotProv_bot " << TOKEN_A << "\n";
  // One word is not a bot and its token, so the client has no bot. The file exists all the same,
  // and that alone keeps the paired logger's bot from being adopted and written over it.
  std::ofstream(env.fichero("tokenLocal.txt")) << "solo\n";
  const auto c = env.cliente();
  c->escribir_token_local(Mac::from_decimal_string("250317000001"));
  EXPECT_FALSE(c->token().has_value());
  EXPECT_EQ(file_bytes(env.fichero("tokenLocal.txt")), "solo\n");
}

}  // namespace
}  // namespace tarnel::test

// Telegram as the outbox's channel, against the Bot API on loopback TLS: each
// subscribed chat is a recipient, and the Bot API's answer decides whether an
// attempt was delivered, is to be tried again or never will be.

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>

#include "EntornoTelegram.h"
#include "support/file_bytes.h"

namespace tarnel::test {
namespace {

// The plain alarm the tests start from: not escalated, without an excursion number and without a
// chat of origin. Tests that need one of those copy it and set that field, so a difference in
// recipients or in the button comes from the changed field.
const Aviso ALARMA{TipoAviso::temperatura, "Alarma Temperatura en Dispositivo Sala: 31.0ºC", 1742216400,
                   Mac::from_decimal_string("250317000001")};

class CanalTelegram : public testing::Test {
 protected:
  // The token and the subscribers' list are in place before the client is made. The log is counted
  // last, so whatever set-up itself logged stays out of lineas().
  void SetUp() override {
    env.token_local_plano(BOT_A, TOKEN_A);
    // One positive and one negative chat id, so the sign has to survive the file, the recipient
    // string and the lookup at delivery.
    env.registrados("[55, -77]");
    cliente = env.cliente();
    canal = cliente->canal_avisos();
    antes = env.log.lineas().size();
  }
  // The log lines since the set-up (which protects the token in clear).
  std::vector<std::string> lineas() const {
    // Works on one copy of the log and skips its first `antes` lines: with 1 line at set-up and 3
    // now, the last 2 come back. It relies on the log growing only at its end.
    const auto todas = env.log.lineas();
    return {todas.begin() + static_cast<std::ptrdiff_t>(antes), todas.end()};
  }
  Entrega entregar(const std::string& destino) {
    // The cancel predicate is always false, so an attempt made here can end early only through the
    // client's own stop().
    return canal.entregar(destino, ALARMA, [] { return false; });
  }

  // Members are destroyed in reverse order: the channel goes before the client it was taken from,
  // and the environment they both work against goes last.
  EntornoTelegram env;
  std::unique_ptr<TelegramClient> cliente;
  CanalAvisos canal;
  std::size_t antes = 0;
};

TEST_F(CanalTelegram, EverySubscribedChatIsARecipientWhileThereIsABot) {
  EXPECT_EQ(canal.nombre, "Telegram");
  EXPECT_EQ(canal.destinos(ALARMA), (std::vector<std::string>{"55", "-77"}));
  std::filesystem::remove(env.fichero("tokenLocal.txt"));
  // A second client, made once the token file is gone. The subscribers' file is untouched, so the
  // empty list below is due to the missing token alone.
  const auto sin_bot = env.cliente();
  EXPECT_TRUE(sin_bot->canal_avisos().destinos(ALARMA).empty());
}

// The chats an alarm goes to: an escalated one only to the subscribed chats
// marked for escalation, an acknowledgement to all but the chat it came from.
TEST_F(CanalTelegram, EscalatedAlarmsAndAcknowledgementsHaveTheirOwnRecipients) {
  cliente->marcar_escalado(-77, true);
  cliente->marcar_escalado(999, true);  // not subscribed: never a recipient
  Aviso escalada = ALARMA;
  escalada.escalado = true;
  // The last two fields are the excursion's number, 4, and the chat the acknowledgement came from,
  // 55. Of the subscribers 55 and -77, that leaves -77.
  Aviso reconocida{TipoAviso::reconocimiento, "Excursión nº 4 reconocida por Ana: puerta cerrada", 1742216400,
                   ALARMA.mac, std::nullopt, false, 4, 55};
  EXPECT_EQ(canal.destinos(ALARMA), (std::vector<std::string>{"55", "-77"}));
  EXPECT_EQ(canal.destinos(escalada), std::vector<std::string>{"-77"});
  EXPECT_EQ(canal.destinos(reconocida), std::vector<std::string>{"-77"});
  reconocida.chat_origen.reset();  // from the window: every chat
  EXPECT_EQ(canal.destinos(reconocida), (std::vector<std::string>{"55", "-77"}));
  // The mark of 999 is kept in the file but filtered out here, since that chat is not subscribed.
  EXPECT_EQ(cliente->escalado(), std::vector<std::int64_t>{-77});

  // The marks are the escalation file's, which a new run reads; the subscribers' file keeps its bare form.
  EXPECT_EQ(file_bytes(env.fichero("listaEscalado.json")), "[\n  -77,\n  999\n]");
  EXPECT_EQ(file_bytes(env.fichero("listaRegistrados_python.json")), "[55, -77]");
  cliente->marcar_escalado(999, false);
  EXPECT_EQ(env.cliente()->escalado(), std::vector<std::int64_t>{-77});

  // Taken off the list while the alarm waited: it is not delivered there.
  cliente->marcar_escalado(-77, false);
  // The escalation mark is checked again at delivery, not just when the recipients are listed.
  // Chat -77 is still subscribed, so the refusal comes from the missing mark, and no request
  // reaches the API.
  EXPECT_EQ(canal.entregar("-77", escalada, [] { return false; }), Entrega::rechazado);
  EXPECT_TRUE(env.api.peticiones("sendMessage").empty());
}

TEST_F(CanalTelegram, AnUnreadableEscalationFileIsLoggedAndEscalatesToNobody) {
  // One good id and one string: the whole list is discarded, so 55 is not marked either.
  std::ofstream(env.fichero("listaEscalado.json"), std::ios::binary) << "[55, \"x\"]";
  const auto otro = env.cliente();
  EXPECT_TRUE(otro->escalado().empty());
  EXPECT_EQ(env.log.con("la lista de escalado").size(), 1U);
  Aviso escalada = ALARMA;
  escalada.escalado = true;
  EXPECT_TRUE(otro->canal_avisos().destinos(escalada).empty());
}

// An alarm about an excursion carries the "Reconocer" button with its number;
// any other message, and the acknowledgement itself, goes without.
TEST_F(CanalTelegram, AnAlarmAboutAnExcursionCarriesItsAcknowledgeButton) {
  Aviso numerada = ALARMA;
  numerada.numero = 17;
  Aviso reconocida = numerada;
  reconocida.tipo = TipoAviso::reconocimiento;
  // The elements of a braced list in a range-for must all have one type. &ALARMA is already a
  // pointer to const, hence the casts on the other two.
  for (const Aviso* a : {&ALARMA, static_cast<const Aviso*>(&numerada), static_cast<const Aviso*>(&reconocida)}) {
    EXPECT_EQ(canal.entregar("55", *a, [] { return false; }), Entrega::entregado);
  }
  const auto envios = env.api.mensajes_a(55);
  // The messages come in the order sent: plain alarm, numbered alarm, acknowledgement.
  ASSERT_EQ(envios.size(), 3U);
  EXPECT_EQ(envios[0].parametros.count("reply_markup"), 0U);
  EXPECT_EQ(envios[1].parametro("reply_markup"),
            R"({"inline_keyboard":[[{"text":"Reconocer","callback_data":"reconocer:17"}]]})");
  EXPECT_EQ(envios[1].parametro("text"), ALARMA.texto);
  // The acknowledgement still carries number 17, so it is its kind that takes the button away.
  EXPECT_EQ(envios[2].parametros.count("reply_markup"), 0U);
}

struct CasoRespuesta {
  std::string nombre;
  int estado;
  std::string cuerpo;
  Entrega esperada;
};

// GoogleTest finds this by argument lookup and prints the case's name on a failure instead of the
// raw bytes of the struct.
void PrintTo(const CasoRespuesta& c, std::ostream* os) { *os << c.nombre; }

class RespuestaBotApi : public CanalTelegram, public testing::WithParamInterface<CasoRespuesta> {};

TEST_P(RespuestaBotApi, DecidesTheAttempt) {
  env.api.respuesta_envios(GetParam().estado, GetParam().cuerpo);
  EXPECT_EQ(entregar("55"), GetParam().esperada);
  const auto envios = env.api.peticiones("sendMessage");
  // Exactly one request whatever the answer: the client does not retry by itself, it reports the
  // outcome and leaves the next attempt to its caller.
  ASSERT_EQ(envios.size(), 1U);
  EXPECT_EQ(envios[0].parametro("chat_id"), "55");
  EXPECT_EQ(envios[0].parametro("text"), ALARMA.texto);
}

// A 200 counts as delivered only with "ok" true in a JSON body; a false or missing "ok" or a body
// that is not JSON means another try. Among the error statuses listed, 403 alone is final. The
// names become test name suffixes, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Respuestas, RespuestaBotApi,
    testing::Values(CasoRespuesta{"Ok", 200, R"({"ok":true,"result":{"message_id":1}})", Entrega::entregado},
                    CasoRespuesta{"OkFalse", 200, R"({"ok":false})", Entrega::reintentar},
                    CasoRespuesta{"OkMissing", 200, R"({"result":{}})", Entrega::reintentar},
                    CasoRespuesta{"NotJson", 200, "<html></html>", Entrega::reintentar},
                    CasoRespuesta{"BadGateway", 502, "<html>502</html>", Entrega::reintentar},
                    CasoRespuesta{"TooManyRequests", 429, R"({"ok":false,"error_code":429})", Entrega::reintentar},
                    CasoRespuesta{"Unauthorized", 401, R"({"ok":false,"description":"Unauthorized"})",
                                  Entrega::reintentar},
                    CasoRespuesta{"Blocked", 403,
                                  R"({"ok":false,"error_code":403,"description":"Forbidden: bot was blocked by the user"})",
                                  Entrega::rechazado}),
    [](const testing::TestParamInfo<CasoRespuesta>& info) { return info.param.nombre; });

TEST_F(CanalTelegram, RetriesLogOnceAKindOfFailureAndTheRecoveryOnce) {
  env.api.respuesta_envios(502, "");
  EXPECT_EQ(entregar("55"), Entrega::reintentar);
  EXPECT_EQ(entregar("55"), Entrega::reintentar);
  env.api.respuesta_envios(200, R"({"ok":true})");
  EXPECT_EQ(entregar("55"), Entrega::entregado);
  EXPECT_EQ(entregar("55"), Entrega::entregado);
  // Four attempts give two lines: the second 502 repeats the first kind of failure, and the second
  // delivery follows one that already announced the recovery.
  EXPECT_EQ(lineas(), (std::vector<std::string>{"Telegram: no se pudo enviar a 55: Telegram respondió HTTP 502",
                                                        "Telegram: avisos entregados de nuevo a 55"}));
}

TEST_F(CanalTelegram, AChatThatBlockedTheBotIsLoggedOnceAndNeverRetried) {
  env.api.respuesta_envios(403, R"({"ok":false,"description":"Forbidden: bot was blocked by the user"})");
  EXPECT_EQ(entregar("55"), Entrega::rechazado);
  EXPECT_EQ(entregar("55"), Entrega::rechazado);
  EXPECT_EQ(lineas(), std::vector<std::string>{
                                  "Telegram: el chat 55 no admite mensajes del bot (Telegram respondió HTTP 403: "
                                  "Forbidden: bot was blocked by the user); sus avisos no se reintentan"});
}

TEST_F(CanalTelegram, AChatThatLeftMeanwhileGetsNothingMore) {
  env.registrados("[-77]");
  // Makes the running client take the new list, which no longer has 55.
  cliente->cargar_registrados();
  EXPECT_EQ(entregar("55"), Entrega::rechazado);
  // A destination that is not a number is refused like an unsubscribed chat, without an exception.
  EXPECT_EQ(entregar("no es un chat"), Entrega::rechazado);
  EXPECT_TRUE(env.api.peticiones("sendMessage").empty());
  EXPECT_TRUE(lineas().empty());
}

TEST_F(CanalTelegram, AStopAbandonsTheAttemptForALaterOne) {
  env.api.retener_envios(true);
  // Starts at a value the test does not expect, so the final check fails unless the thread has
  // stored the real result.
  Entrega resultado = Entrega::entregado;
  std::thread intento([&] { resultado = entregar("55"); });
  // The stop must come while the request is held at the server; without this wait it could come
  // before the attempt had begun.
  ASSERT_TRUE(env.api.esperar_envios(1));
  cliente->stop();
  // The join also makes it valid to read `resultado` from this thread.
  intento.join();
  env.api.retener_envios(false);
  EXPECT_EQ(resultado, Entrega::reintentar);
}

}  // namespace
}  // namespace tarnel::test

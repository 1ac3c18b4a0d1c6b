// The bot's side of acknowledging an excursion, against the Bot API on
// loopback TLS: the "Reconocer" button and the comment that follows it, the
// one-message command, who may answer and which text is the comment,
// "/cancelar" and "/pendientes". What an acknowledgement does is the alarm
// layer's; here a small ledger stands in for it.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

#include "EntornoTelegram.h"

namespace tarnel::test {
namespace {

const std::string PIDE_CODIGO =
    "Para recibir avisos escribe /avisos seguido del código que muestra Tarnel en «Configurar Telegram».";
const std::string USO =
    "Escribe /reconocer seguido del número de la excursión, y si quieres el comentario; /pendientes las lista.";
const std::string PIDE_17 = "Escribe qué se ha hecho con la excursión nº 17 (o /cancelar)";
constexpr std::int64_t GRUPO = -300;

// Excursions 17 and 18 can be acknowledged once each; every acknowledgement is noted.
class Libro {
 public:
  struct Anotado {
    std::int64_t numero;
    RemitenteTelegram quien;
    std::string comentario;
  };

  ReconocimientosBot interfaz() {
    ReconocimientosBot r;
    r.impedimento = [this](std::int64_t n) -> std::optional<std::string> {
      const std::lock_guard lock(mutex_);
      if (!abiertas_.contains(n)) {
        return "No se puede: nº " + std::to_string(n);
      }
      return std::nullopt;
    };
    r.reconocer = [this](std::int64_t n, const RemitenteTelegram& quien, const std::string& comentario) {
      const std::lock_guard lock(mutex_);
      if (abiertas_.erase(n) == 0) {
        return "No se puede: nº " + std::to_string(n);
      }
      anotados_.push_back({n, quien, comentario});
      return "Reconocida nº " + std::to_string(n) + " por " + quien.nombre + ": " + comentario;
    };
    r.pendientes = [this] {
      const std::lock_guard lock(mutex_);
      std::vector<std::string> textos;
      for (const std::int64_t n : abiertas_) {
        textos.push_back("pendiente nº " + std::to_string(n));
      }
      return textos;
    };
    return r;
  }
  std::vector<Anotado> anotados() const {
    const std::lock_guard lock(mutex_);
    return anotados_;
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::int64_t> abiertas_ = {17, 18};
  std::vector<Anotado> anotados_;
};

class ReconocerPorTelegram : public testing::Test {
 protected:
  void SetUp() override {
    env.api.bot(TOKEN_A, BOT_A);
    env.token_local_plano(BOT_A, TOKEN_A);
    env.registrados("[55, -300]");
    env.reconocimientos = libro.interfaz();
    cliente = env.cliente();
    cliente->inicializar();
    ASSERT_TRUE(env.api.esperar_poll(TOKEN_A, 1));
  }

  // The replies to `chat` to an update, once the client has confirmed it with its next poll.
  std::vector<std::string> tras(std::int64_t chat, std::int64_t update) {
    const auto antes = respuestas_vistas_[chat];
    EXPECT_TRUE(env.api.esperar_poll(TOKEN_A, update + 1));
    const auto todos = env.api.enviados_a(chat);
    respuestas_vistas_[chat] = todos.size();
    return {todos.begin() + static_cast<std::ptrdiff_t>(antes), todos.end()};
  }
  std::vector<std::string> decir(std::int64_t chat, const std::string& texto) {
    return tras(chat, env.api.mensaje(TOKEN_A, chat, texto));
  }
  std::vector<std::string> decir_en_grupo(std::int64_t de, const std::string& texto, const std::string& nombre) {
    return tras(GRUPO, env.api.mensaje_de(TOKEN_A, GRUPO, de, texto, nombre));
  }
  std::vector<std::string> pulsar(std::int64_t chat, std::int64_t de, const std::string& datos,
                                  const std::string& id = "cb1") {
    return tras(chat, env.api.pulsacion(TOKEN_A, chat, de, datos, "Ana", id));
  }

  EntornoTelegram env;
  Libro libro;
  std::unique_ptr<TelegramClient> cliente;
  std::map<std::int64_t, std::size_t> respuestas_vistas_;
};

using Replies = std::vector<std::string>;

TEST_F(ReconocerPorTelegram, TheButtonAsksForTheCommentAndTheNextTextIsIt) {
  EXPECT_EQ(pulsar(55, 55, "reconocer:17", "q-1"), Replies{PIDE_17});
  // The press is answered, so the button stops spinning.
  const auto respuestas = env.api.peticiones("answerCallbackQuery");
  ASSERT_EQ(respuestas.size(), 1U);
  EXPECT_EQ(respuestas[0].parametro("callback_query_id"), "q-1");
  EXPECT_TRUE(libro.anotados().empty());

  EXPECT_EQ(decir(55, "  Puerta cerrada; producto a la cámara 2  "),
            Replies{"Reconocida nº 17 por Ana: Puerta cerrada; producto a la cámara 2"});
  const auto anotados = libro.anotados();
  ASSERT_EQ(anotados.size(), 1U);
  EXPECT_EQ(anotados[0].numero, 17);
  EXPECT_EQ(anotados[0].quien, (RemitenteTelegram{55, 55, "Ana"}));
  EXPECT_EQ(env.log.con("Ana pulsa Reconocer | excursion=17").size(), 1U);
  // The comment was taken once: the next text is a text again.
  EXPECT_EQ(decir(55, "gracias").size(), 1U);
  EXPECT_EQ(libro.anotados().size(), 1U);
}

TEST_F(ReconocerPorTelegram, TheCommandAcknowledgesInOneMessageOrAsksForTheComment) {
  EXPECT_EQ(decir(55, "/reconocer 18   Llamado el servicio técnico"),
            Replies{"Reconocida nº 18 por Ana: Llamado el servicio técnico"});
  EXPECT_EQ(decir(55, "/RECONOCER 17"), Replies{PIDE_17});
  EXPECT_EQ(decir(55, "hecho"), Replies{"Reconocida nº 17 por Ana: hecho"});
  ASSERT_EQ(libro.anotados().size(), 2U);
  EXPECT_EQ(libro.anotados()[0].comentario, "Llamado el servicio técnico");
}

TEST_F(ReconocerPorTelegram, WhatCannotBeAcknowledgedIsSaidAndNothingWaits) {
  struct Caso {
    std::int64_t chat;
    std::string texto;
    Replies respuesta;
  };
  const std::vector<Caso> casos = {
      // Not subscribed: the subscription hint, as "/estado" gives.
      {56, "/reconocer 17 hecho", {PIDE_CODIGO}},
      {56, "/reconocer 17", {PIDE_CODIGO}},
      {56, "/pendientes", {PIDE_CODIGO}},
      // No number, or no excursion's.
      {55, "/reconocer", {USO}},
      {55, "/reconocer diecisiete", {USO}},
      {55, "/reconocer 0 hecho", {USO}},
      {55, "/reconocer -17 hecho", {USO}},
      {55, "/reconocer 17x", {USO}},
      // The alarm layer's refusal.
      {55, "/reconocer 99", {"No se puede: nº 99"}},
      {55, "/reconocer 99 hecho", {"No se puede: nº 99"}},
  };
  for (const Caso& caso : casos) {
    EXPECT_EQ(decir(caso.chat, caso.texto), caso.respuesta) << caso.texto;
  }
  EXPECT_EQ(pulsar(56, 56, "reconocer:17"), Replies{PIDE_CODIGO});
  EXPECT_EQ(pulsar(55, 55, "reconocer:99"), Replies{"No se puede: nº 99"});
  // Every press was answered all the same; a press of anything else is only answered.
  EXPECT_TRUE(pulsar(55, 55, "otra:17").empty());
  EXPECT_TRUE(pulsar(55, 55, "reconocer:x").empty());
  EXPECT_EQ(env.api.peticiones("answerCallbackQuery").size(), 4U);
  // Nothing waited for a comment.
  EXPECT_EQ(decir(56, "hola").size(), 1U);
  EXPECT_EQ(decir(55, "hola").size(), 1U);
  EXPECT_TRUE(libro.anotados().empty());
}

TEST_F(ReconocerPorTelegram, InAGroupOnlyTheOneWhoPressedGivesTheComment) {
  EXPECT_EQ(tras(GRUPO, env.api.pulsacion(TOKEN_A, GRUPO, 1001, "reconocer:17", "Luis")), Replies{PIDE_17});
  // Another member's text is theirs: the help, not the comment.
  const auto otra = decir_en_grupo(1002, "¿qué pasa?", "Marta");
  ASSERT_EQ(otra.size(), 1U);
  EXPECT_EQ(otra[0].rfind("Comandos disponibles:", 0), 0U);
  EXPECT_TRUE(libro.anotados().empty());
  EXPECT_EQ(decir_en_grupo(1001, "Puerta cerrada", "Luis"), Replies{"Reconocida nº 17 por Luis: Puerta cerrada"});
  ASSERT_EQ(libro.anotados().size(), 1U);
  EXPECT_EQ(libro.anotados()[0].quien, (RemitenteTelegram{GRUPO, 1001, "Luis"}));
}

TEST_F(ReconocerPorTelegram, CancelarEndsTheWaitAndCommandsMeanwhileStillWork) {
  ASSERT_EQ(pulsar(55, 55, "reconocer:17"), Replies{PIDE_17});
  // A command is no comment: it is answered and the comment is still awaited.
  EXPECT_EQ(decir(55, "/estado"), Replies{"No hay dispositivos Tarnel registrados en el software."});
  EXPECT_EQ(decir(55, "/cancelar"), Replies{"Reconocimiento cancelado."});
  EXPECT_EQ(decir(55, "/cancelar"), Replies{"No hay ningún reconocimiento que cancelar."});
  const auto luego = decir(55, "hecho");
  ASSERT_EQ(luego.size(), 1U);
  EXPECT_EQ(luego[0].rfind("Comandos disponibles:", 0), 0U);
  EXPECT_TRUE(libro.anotados().empty());
}

TEST_F(ReconocerPorTelegram, AChatThatLeftBeforeItsCommentAcknowledgesNothing) {
  ASSERT_EQ(pulsar(55, 55, "reconocer:17"), Replies{PIDE_17});
  env.registrados("[-300]");
  cliente->cargar_registrados();
  EXPECT_EQ(decir(55, "hecho"), Replies{PIDE_CODIGO});
  EXPECT_TRUE(libro.anotados().empty());
}

TEST_F(ReconocerPorTelegram, PendientesListsWhatTheAlarmsSayIsOpen) {
  EXPECT_EQ(decir(55, "/pendientes"), (Replies{"pendiente nº 17", "pendiente nº 18"}));
  decir(55, "/reconocer 17 hecho");
  decir(55, "/reconocer 18 hecho");
  EXPECT_EQ(decir(55, "pendientes"), Replies{"No hay excursiones sin reconocer."});
}

}  // namespace
}  // namespace tarnel::test

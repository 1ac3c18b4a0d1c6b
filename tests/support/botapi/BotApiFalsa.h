#pragma once
// A Telegram Bot API served over TLS on 127.0.0.1 by cpp-httplib, for tests.
// It keeps pending updates per token as Telegram does: "getUpdates" with an
// offset confirms every update below it and answers the rest, holding the
// request a moment while there are none. "sendMessage" and
// "answerCallbackQuery" answer ok. Every request is recorded.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/botapi/CertificadoPrueba.h"

namespace httplib {
class SSLServer;
}

namespace tarnel::test {

struct Peticion {
  std::string verbo;  // "GET" or "POST"
  std::string token;
  std::string metodo;
  std::string cuerpo;
  std::string content_type;
  std::map<std::string, std::string> parametros;  // the decoded form

  std::string parametro(const std::string& clave) const;
};

class BotApiFalsa {
 public:
  // Makes its certificate in `carpeta` under `nombre` and starts serving.
  explicit BotApiFalsa(const std::filesystem::path& carpeta, const std::string& nombre = "api");
  ~BotApiFalsa();
  BotApiFalsa(const BotApiFalsa&) = delete;
  BotApiFalsa& operator=(const BotApiFalsa&) = delete;

  // "https://127.0.0.1:{port}".
  std::string base() const;
  // The server's certificate, to trust as CA file.
  const std::filesystem::path& ca() const { return certificado_.certificado(); }

  // The answer of "getMe" for `token`; unknown tokens get 401 Unauthorized.
  void get_me(const std::string& token, int estado, std::string cuerpo);
  // A bot whose "getMe" answers ok with that user name (none when empty).
  void bot(const std::string& token, const std::string& usuario);
  // Adds a pending update for `token`; `contenido` is the update's JSON members
  // without "update_id", e.g. R"("message":{...})". Returns its update_id.
  std::int64_t update(const std::string& token, const std::string& contenido);
  // A message from `chat` (and `from` of the same id, named `nombre`).
  std::int64_t mensaje(const std::string& token, std::int64_t chat, const std::string& texto,
                       const std::string& nombre = "Ana");
  // A message in `chat` from user `de` (a group chat's member).
  std::int64_t mensaje_de(const std::string& token, std::int64_t chat, std::int64_t de, const std::string& texto,
                          const std::string& nombre);
  // A press of an inline button carrying `datos`, under a message in `chat`, by user `de`.
  std::int64_t pulsacion(const std::string& token, std::int64_t chat, std::int64_t de, const std::string& datos,
                         const std::string& nombre = "Ana", const std::string& id = "cb1");
  // The next `n` polls of `token` fail with that status.
  void fallar_polls(const std::string& token, int n, int estado = 500);
  // While true, polls of `token` without pending updates are held until the server stops.
  void retener_polls(const std::string& token, bool retener);
  // While true, "sendMessage" requests get no answer (recorded all the same)
  // until released or the server stops: a peer that has become unreachable.
  void retener_envios(bool retener);
  // "sendMessage" answers with this status and body from now on.
  void respuesta_envios(int estado, std::string cuerpo);
  // Runs on the server's thread while it handles each "sendMessage".
  void al_enviar(std::function<void(const Peticion&)> accion);
  // Error answers carry the request path (as a careless proxy would), token included.
  void eco_de_ruta(bool eco);

  std::vector<Peticion> peticiones() const;
  std::vector<Peticion> peticiones(const std::string& metodo) const;
  // The "text" of every "sendMessage" to `chat`, in order.
  std::vector<std::string> enviados_a(std::int64_t chat) const;
  // The "sendMessage" requests to `chat`, in order.
  std::vector<Peticion> mensajes_a(std::int64_t chat) const;
  // Waits until `condicion` holds over the requests seen so far; false after 20 s.
  bool esperar(const std::function<bool(const std::vector<Peticion>&)>& condicion) const;
  // Waits until `n` "sendMessage" requests have arrived in all.
  bool esperar_envios(std::size_t n) const;
  // Waits for a "getUpdates" of `token` asking for `offset`, after `desde` earlier requests.
  bool esperar_poll(const std::string& token, std::int64_t offset, std::size_t desde = 0) const;

 private:
  struct Update {
    std::int64_t id;
    std::string json;
  };
  void registrar(Peticion p);
  std::string get_updates(const std::string& token, std::int64_t offset, int& estado);

  CertificadoPrueba certificado_;
  std::unique_ptr<httplib::SSLServer> servidor_;
  int puerto_ = 0;
  std::thread hilo_;

  mutable std::mutex mutex_;
  mutable std::condition_variable cambio_;
  bool parando_ = false;
  std::vector<Peticion> peticiones_;
  std::map<std::string, std::pair<int, std::string>> get_me_;
  std::map<std::string, std::deque<Update>> updates_;
  std::map<std::string, std::pair<int, int>> polls_fallidos_;  // count, status
  std::set<std::string> retenidos_;
  bool envios_retenidos_ = false;
  std::int64_t siguiente_update_ = 500;
  int estado_envios_ = 200;
  std::string cuerpo_envios_ = R"({"ok":true,"result":{"message_id":1}})";
  bool eco_ = false;
  std::function<void(const Peticion&)> al_enviar_;
};

}  // namespace tarnel::test

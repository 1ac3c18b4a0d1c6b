#pragma once
// One request to the Telegram Bot API over HTTPS, with the server certificate
// verified: a GET without parameters, or a form-encoded POST. The answer is
// the parsed JSON object. Errors are std::runtime_error whose message never
// holds the token, although the request address carries it.

#include <rapidjson/document.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tarnel {

// What a Bot API request that failed says: the HTTP status the server
// answered with, 0 when none came (network, time-out, cancelled).
class ErrorBotApi : public std::runtime_error {
 public:
  ErrorBotApi(const std::string& texto, long estado) : std::runtime_error(texto), _estado(estado) {}
  long estado() const { return _estado; }

 private:
  long _estado;
};

class BotApi {
 public:
  using Parametros = std::vector<std::pair<std::string, std::string>>;
  // Asked now and then while a request runs; true aborts it.
  using Cancelacion = std::function<bool()>;

  // `base`: scheme and host of the endpoint, e.g. "https://api.telegram.org".
  // `ca_file`: certificates to trust instead of the system's store.
  BotApi(std::string base, std::optional<std::filesystem::path> ca_file);

  // POST "/bot{token}/{metodo}" with the parameters form-encoded, or a GET
  // when there are none. Throws ErrorBotApi on a network failure, a time-out,
  // an HTTP error status or an answer that is not a JSON object.
  rapidjson::Document llamar(const std::string& token, const std::string& metodo, const Parametros& parametros,
                             double timeout_segundos, const Cancelacion& cancelada = {}) const;

  // application/x-www-form-urlencoded text of the parameters, blanks as "+".
  static std::string codificar_formulario(const Parametros& parametros);
  // `texto` with every trace of `token` replaced by "***".
  static std::string sin_token(std::string texto, const std::string& token);

 private:
  std::string base_;
  std::optional<std::filesystem::path> ca_file_;
};

}  // namespace tarnel

/*
 * Sends one request to the Telegram Bot API with libcurl and returns the parsed JSON answer.
 * llamar checks the token, builds the address and body, runs the transfer and sorts the outcome
 * into cancelled, connection failure, HTTP error, unusable answer or document. Error texts taken
 * from curl or the server pass through sin_token before they go into an exception. Handle and
 * buffers belong to the single call; the object keeps only the base address and the CA file.
 */
#include "notify/BotApi.h"

#include <memory>
#include <stdexcept>

#include "foundations/folders.h"
#include "notify/curl_comun.h"

namespace tarnel {

namespace {

// Text allocated by curl must be released with curl_free, not with delete.
struct CurlFree {
  void operator()(char* p) const { curl_free(p); }
};

// curl hands the body over in pieces, so each is appended. Returning any other size than the one
// received makes curl stop with a write error.
size_t escribir_respuesta(char* datos, size_t tam, size_t n, void* destino) {
  static_cast<std::string*>(destino)->append(datos, tam * n);
  return tam * n;
}

// Telegram tokens are "{digits}:{letters, digits, '_' and '-'}". Anything else
// in the request path could change what the request asks for.
bool token_valido(const std::string& token) {
  if (token.empty()) {
    return false;
  }
  // Only the characters are checked: a token without ':' passes, which is why sin_token tests for
  // one.
  for (const char c : token) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
                    c == '-' || c == ':';
    if (!ok) {
      return false;
    }
  }
  return true;
}

void reemplazar(std::string& texto, const std::string& buscado) {
  // An empty search text matches everywhere and would make the loop below endless.
  if (buscado.empty()) {
    return;
  }
  // The search resumes 3 characters on, past the "***" just written.
  for (auto pos = texto.find(buscado); pos != std::string::npos; pos = texto.find(buscado, pos + 3)) {
    texto.replace(pos, buscado.size(), "***");
  }
}

// Gives an empty text for anything but an object with a string "description", such as an HTML
// error page, so the caller can still report the status alone.
std::string descripcion_servidor(const std::string& cuerpo) {
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseIterativeFlag>(cuerpo.data(), cuerpo.size());
  if (!doc.HasParseError() && doc.IsObject()) {
    // Through a const view, as everywhere else: RapidJSON's non-const member
    // iterators compare ambiguously in C++20.
    const rapidjson::Value& objeto = doc;
    const auto it = objeto.FindMember("description");
    if (it != objeto.MemberEnd() && it->value.IsString()) {
      return std::string(it->value.GetString(), it->value.GetStringLength());
    }
  }
  return {};
}

}  // namespace

BotApi::BotApi(std::string base, std::optional<std::filesystem::path> ca_file)
    : base_(std::move(base)), ca_file_(std::move(ca_file)) {
  iniciar_curl();
}

std::string BotApi::codificar_formulario(const Parametros& parametros) {
  const CurlEasy h = nuevo_curl();
  if (!h) {
    throw std::runtime_error("No se pudo preparar la petición a Telegram.");
  }
  const auto escapar = [&](const std::string& texto) {
    // The explicit length lets a NUL be encoded as "%00". With a length of 0 curl measures the
    // text itself, so an empty one stays empty.
    const std::unique_ptr<char, CurlFree> escapado(
        curl_easy_escape(h.get(), texto.data(), static_cast<int>(texto.size())));
    if (!escapado) {
      throw std::runtime_error("No se pudo codificar la petición a Telegram.");
    }
    std::string salida(escapado.get());
    // A "%20" can only come from a blank here, since a literal '%' is already "%25" and a '+' is
    // "%2B": "a b+c" goes through "a%20b%2Bc" to "a+b%2Bc".
    for (auto pos = salida.find("%20"); pos != std::string::npos; pos = salida.find("%20", pos + 1)) {
      salida.replace(pos, 3, "+");
    }
    return salida;
  };
  std::string cuerpo;
  for (const auto& [clave, valor] : parametros) {
    if (!cuerpo.empty()) {
      cuerpo += '&';
    }
    cuerpo += escapar(clave) + '=' + escapar(valor);
  }
  return cuerpo;
}

std::string BotApi::sin_token(std::string texto, const std::string& token) {
  // The whole token goes first: if the secret half were replaced before it, "12:ab" would become
  // "12:***" and the bot's id would stay in the text.
  reemplazar(texto, token);
  // The same token as it would appear percent-encoded in an address.
  std::string codificado;
  for (const char c : token) {
    codificado += c == ':' ? std::string("%3A") : std::string(1, c);
  }
  reemplazar(texto, codificado);
  // The secret half alone, after the bot's numeric id.
  if (const auto dos_puntos = token.find(':'); dos_puntos != std::string::npos) {
    reemplazar(texto, token.substr(dos_puntos + 1));
  }
  return texto;
}

rapidjson::Document BotApi::llamar(const std::string& token, const std::string& metodo, const Parametros& parametros,
                                   double timeout_segundos, const Cancelacion& cancelada) const {
  // This and the handle failure below come before any request and are plain runtime_error; a
  // caller that catches only ErrorBotApi does not see them.
  if (!token_valido(token)) {
    throw std::runtime_error("El token de Telegram no tiene un formato válido.");
  }
  const CurlEasy h = nuevo_curl();
  if (!h) {
    throw std::runtime_error("No se pudo preparar la petición a Telegram.");
  }
  const std::string url = base_ + "/bot" + token + "/" + metodo;
  // curl keeps pointers to `cuerpo`, `respuesta` and `error_curl`, so all three must live until
  // curl_easy_perform returns.
  const std::string cuerpo = parametros.empty() ? std::string() : codificar_formulario(parametros);
  std::string respuesta;
  char error_curl[CURL_ERROR_SIZE] = {};
  const std::string ca = ca_file_ ? path_text(*ca_file_) : std::string();

  CURL* c = h.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // With HTTPS as the only protocol, a base that says "http" fails instead of sending the token
  // unencrypted.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // A redirect is not followed: a 302 ends below as an HTTP error.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (ca_file_) {
    curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
  }
  preparar_curl(c, cancelada);
  // curl takes whole milliseconds: 2.5 seconds become 2500. A 0 would mean no limit.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_segundos * 1000.0));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_curl);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, escribir_respuesta);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &respuesta);
  if (parametros.empty()) {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, cuerpo.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(cuerpo.size()));
  }
  // curl does not copy the header list, so its owner has to outlive the transfer.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> cabeceras(nullptr, curl_slist_free_all);
  if (!parametros.empty()) {
    cabeceras.reset(curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded; charset=utf-8"));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabeceras.get());
  }

  const CURLcode resultado = curl_easy_perform(c);
  // Tested ahead of the general failure so that a cancellation has its own text; both carry status
  // 0.
  if (resultado == CURLE_ABORTED_BY_CALLBACK) {
    throw ErrorBotApi("Petición a Telegram cancelada", 0);
  }
  if (resultado != CURLE_OK) {
    std::string texto = "Error de conexión con Telegram: ";
    texto += curl_easy_strerror(resultado);
    if (error_curl[0] != '\0') {
      texto += std::string(" (") + error_curl + ")";
    }
    throw ErrorBotApi(sin_token(std::move(texto), token), 0);
  }
  long estado = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &estado);
  if (estado < 200 || estado >= 300) {
    std::string texto = "Telegram respondió HTTP " + std::to_string(estado);
    if (const auto descripcion = descripcion_servidor(respuesta); !descripcion.empty()) {
      texto += ": " + descripcion;
    }
    throw ErrorBotApi(sin_token(std::move(texto), token), estado);
  }
  rapidjson::Document doc;
  // Iterative: an answer nested a million deep is an error, not a stack overflow.
  doc.Parse<rapidjson::kParseIterativeFlag>(respuesta.data(), respuesta.size());
  // Being an object is all that is asked of the answer; its members, "ok" included, are for the
  // caller to check.
  if (doc.HasParseError() || !doc.IsObject()) {
    throw ErrorBotApi("Respuesta de Telegram no válida (no es un objeto JSON)", estado);
  }
  return doc;
}

}  // namespace tarnel

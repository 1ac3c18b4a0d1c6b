/*
 * Delivers one composed message over SMTP with libcurl and sorts the recipients into delivered,
 * refused for good and pending. Each recipient gets a transfer of its own on the same handle, so
 * the refusal of one does not affect the others. A failure that is not about the recipient ends
 * the loop and leaves the rest pending, with a reason in Spanish for the log.
 */
#include "notify/ClienteSmtp.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundations/text.h"
#include "notify/curl_comun.h"

namespace tarnel {

namespace {

using Lista = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// Read position in the message, which leer_mensaje() advances as libcurl asks for more.
struct Lectura {
  const std::string* datos = nullptr;
  std::size_t posicion = 0;
};

// Copies as much as fits and returns the count; 0 tells libcurl that the message has ended. With
// 100 bytes and room for 64, the calls return 64, 36 and 0.
size_t leer_mensaje(char* destino, size_t tam, size_t n, void* origen) {
  auto& lectura = *static_cast<Lectura*>(origen);
  const std::size_t quedan = lectura.datos->size() - lectura.posicion;
  const std::size_t cuantos = std::min(quedan, tam * n);
  std::memcpy(destino, lectura.datos->data() + lectura.posicion, cuantos);
  lectura.posicion += cuantos;
  return cuantos;
}

// Keeps the server's answer lines of one transfer, for the reasons shown and
// logged. Only what comes in is kept: what goes out carries the AUTH exchange.
int depurar(CURL*, curl_infotype tipo, char* datos, size_t largo, void* destino) {
  if (tipo == CURLINFO_HEADER_IN) {
    static_cast<std::vector<std::string>*>(destino)->emplace_back(trim_blanks(std::string_view(datos, largo)));
  }
  return 0;
}

// The server's last line with the code that failed (a refusal is followed by
// the goodbye of QUIT), else the code alone.
std::string respuesta_con_codigo(const std::vector<std::string>& respuestas, long codigo) {
  std::string prefijo = std::to_string(codigo);
  const auto it = std::find_if(respuestas.rbegin(), respuestas.rend(),
                               [&](const std::string& r) { return r.starts_with(prefijo); });
  if (it != respuestas.rend()) {
    return *it;
  }
  return prefijo;
}

enum class Fallo { ninguno, destinatario, autenticacion, otro };

}  // namespace

ClienteSmtp::ClienteSmtp(double espera_conexion_s, double espera_total_s)
    : espera_conexion_s_(espera_conexion_s), espera_total_s_(espera_total_s) {
  iniciar_curl();
}

ResultadoSmtp ClienteSmtp::enviar(const AjustesCorreo& ajustes, const MensajeCorreo& mensaje,
                                  const std::vector<std::string>& destinatarios, const Cancelacion& cancelada) const {
  ResultadoSmtp resultado;
  const CurlEasy h = nuevo_curl();
  if (!h) {
    // Nothing was attempted, so all recipients stay pending and the caller can try again.
    resultado.pendientes = destinatarios;
    resultado.motivo = "No se pudo preparar el envío de correo";
    return resultado;
  }
  const bool tls = ajustes.seguridad == SeguridadCorreo::tls;
  const std::string servidor = ajustes.servidor + ":" + std::to_string(ajustes.puerto);
  const std::string url = std::string(tls ? "smtps://" : "smtp://") + servidor;
  const std::string remitente = "<" + ajustes.remitente + ">";
  // Composed once and shared by the transfers. libcurl reads it through a pointer, so it must
  // outlive the loop.
  const std::string datos = componer_mime(mensaje);
  std::vector<std::string> respuestas;
  char error_curl[CURL_ERROR_SIZE] = {};

  CURL* c = h.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // With smtps the connection is encrypted from its start; with plain smtp, CURLUSESSL_ALL demands
  // STARTTLS and fails if the server lacks it, rather than going on in clear text.
  curl_easy_setopt(c, CURLOPT_USE_SSL,
                   static_cast<long>(ajustes.seguridad == SeguridadCorreo::ninguna ? CURLUSESSL_NONE : CURLUSESSL_ALL));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ajustes.ca.empty()) {
    curl_easy_setopt(c, CURLOPT_CAINFO, ajustes.ca.c_str());
  }
  // Without a user no credentials are set, for servers that take mail without a login.
  if (!ajustes.usuario.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, ajustes.usuario.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, ajustes.contrasena.c_str());
  }
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, remitente.c_str());
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READFUNCTION, leer_mensaje);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(datos.size()));
  preparar_curl(c, cancelada);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(espera_conexion_s_ * 1000.0));
  // Both limits apply to each transfer, not to the whole call, so several recipients together may
  // take longer than the total given here.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(espera_total_s_ * 1000.0));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_curl);
  // libcurl calls the debug function only in verbose mode; without this line the server's answers
  // would not be collected.
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, depurar);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &respuestas);

  for (std::size_t i = 0; i < destinatarios.size(); ++i) {
    const std::string& destinatario = destinatarios[i];
    // libcurl keeps the pointer and does not copy the list, so it has to live until the transfer
    // below ends.
    Lista rcpt(curl_slist_append(nullptr, ("<" + destinatario + ">").c_str()), curl_slist_free_all);
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    // A new position for each recipient; reusing the old one would send the second an empty
    // message.
    Lectura lectura{&datos, 0};
    curl_easy_setopt(c, CURLOPT_READDATA, &lectura);
    // Clears what the previous recipient left, so that its error or answers are not taken for this
    // one's.
    error_curl[0] = '\0';
    respuestas.clear();

    const CURLcode codigo = curl_easy_perform(c);
    long smtp = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &smtp);
    if (codigo == CURLE_OK) {
      resultado.entregados.push_back(destinatario);
      continue;
    }
    const std::string respuesta = respuesta_con_codigo(respuestas, smtp);
    // libcurl reports a refused recipient as a send error whose text starts with RCPT. A 550 is
    // final and goes to the refused list; a 450 leaves the address pending. In both cases the loop
    // moves on to the next one.
    if (codigo == CURLE_SEND_ERROR && std::string_view(error_curl).starts_with("RCPT")) {
      if (smtp >= 500 && smtp < 600) {
        resultado.rechazados.emplace_back(destinatario, respuesta);
      } else {
        resultado.pendientes.push_back(destinatario);
        resultado.motivo = "El servidor de correo no acepta ahora a " + destinatario + " (" + respuesta + ")";
      }
      continue;
    }
    // Whatever else failed fails the same way for the addresses still to go.
    resultado.pendientes.insert(resultado.pendientes.end(), destinatarios.begin() + static_cast<std::ptrdiff_t>(i),
                                destinatarios.end());
    switch (codigo) {
      case CURLE_LOGIN_DENIED:
        resultado.autenticacion_rechazada = true;
        resultado.motivo = "El servidor de correo rechazó el usuario o la contraseña";
        break;
      case CURLE_COULDNT_RESOLVE_HOST:
        resultado.motivo = "No se encuentra el servidor de correo " + ajustes.servidor;
        break;
      case CURLE_COULDNT_CONNECT:
        resultado.motivo = "No se pudo conectar con el servidor de correo " + servidor;
        break;
      case CURLE_OPERATION_TIMEDOUT:
        resultado.motivo = "El servidor de correo " + servidor + " no respondió a tiempo";
        break;
      case CURLE_PEER_FAILED_VERIFICATION:
        resultado.motivo = "El certificado del servidor de correo no es de confianza";
        break;
      case CURLE_USE_SSL_FAILED:
        resultado.motivo = "El servidor de correo no ofrece STARTTLS y la conexión debe ir cifrada";
        break;
      case CURLE_SSL_CACERT_BADFILE:
        resultado.motivo = "No se pudo leer el fichero CA «" + ajustes.ca + "»";
        break;
      case CURLE_SSL_CONNECT_ERROR:
        resultado.motivo = "No se pudo establecer la conexión cifrada con el servidor de correo";
        break;
      case CURLE_ABORTED_BY_CALLBACK:
        resultado.motivo = "Envío de correo cancelado";
        break;
      default:
        // Other failures carry libcurl's general text, then its detail if there is one, then the
        // server's answer when the code is 400 or higher.
        resultado.motivo = std::string("Error con el servidor de correo: ") + curl_easy_strerror(codigo);
        if (error_curl[0] != '\0') {
          resultado.motivo += std::string(" (") + error_curl + ")";
        }
        if (smtp >= 400) {
          resultado.motivo += ": " + respuesta;
        }
        break;
    }
    // Leaves the recipient loop; the breaks above only leave the switch.
    break;
  }
  return resultado;
}

}  // namespace tarnel

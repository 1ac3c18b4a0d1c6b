/*
 * Loads, checks and saves the mail settings as a JSON object. Reading starts from the defaults,
 * overlays the keys found, passes the result through validar_ajustes and only then asks for the
 * password. Writing runs the same validation first, hands the password over for protection and
 * replaces the file last. Both directions derive the secret's name from the user and the server,
 * so those two fields must be settled before the password is touched.
 */
#include "notify/AjustesCorreo.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <stdexcept>
#include <utility>

#include "notify/contrasena_ajustes.h"
#include "storage/ObjetoAjustes.h"

namespace tarnel {

namespace {

constexpr const char* TITULO = "Ajustes de correo";

// The secret is filed under the account: user "ana" on server "correo" gives the prefix followed
// by "ana@correo". Changing either field gives another name, which no longer points at the
// password kept under the old pair.
std::string nombre_secreto(const AjustesCorreo& a) {
  return std::string(PREFIJO_SECRETO_CORREO) + a.usuario + "@" + a.servidor;
}

// A missing key leaves `destino` as the caller set it; a present one replaces it whole, even with
// an empty list. The addresses themselves are checked later, by validar_ajustes.
void leer_lista(const ObjetoAjustes& objeto, const char* clave, std::vector<std::string>& destino) {
  const rapidjson::Value* lista = objeto.valor(clave);
  if (lista == nullptr) {
    return;
  }
  // The code after each call relies on rechazar throwing: GetArray and GetString may only be used
  // on a value of their own type.
  const auto no_valida = [&] { objeto.rechazar(std::string("\"") + clave + "\" debe ser una lista de direcciones"); };
  if (!lista->IsArray()) {
    no_valida();
  }
  destino.clear();
  for (const auto& elemento : lista->GetArray()) {
    if (!elemento.IsString()) {
      no_valida();
    }
    // The explicit length keeps a NUL inside the JSON string, so the address check sees and
    // refuses it instead of a shortened address.
    destino.emplace_back(elemento.GetString(), elemento.GetStringLength());
  }
}

bool es_letra_o_digito(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool tiene_control(std::string_view texto) {
  for (const char c : texto) {
    // Where char is signed, the bytes of UTF-8 letters are negative and would count as below 0x20;
    // as unsigned, the 0xC3 0xB1 of "ñ" passes.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      return true;
    }
  }
  return false;
}

// A DNS name (letters, digits, '-', '.', '_') or an address, IPv6 in brackets:
// nothing that could change what the server's URL says.
bool es_servidor_valido(std::string_view servidor) {
  if (servidor.empty()) {
    return false;
  }
  // Only the characters inside the brackets are checked, not their grouping; "[]", with 2
  // characters, is refused. An IPv6 address without brackets falls to the second loop, which
  // refuses its ':'.
  if (servidor.front() == '[') {
    if (servidor.size() < 3 || servidor.back() != ']') {
      return false;
    }
    for (const char c : servidor.substr(1, servidor.size() - 2)) {
      const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      if (!hex && c != ':' && c != '.') {
        return false;
      }
    }
    return true;
  }
  for (const char c : servidor) {
    if (!es_letra_o_digito(c) && c != '-' && c != '.' && c != '_') {
      return false;
    }
  }
  return servidor.front() != '-' && servidor.front() != '.';
}

std::optional<std::string> motivo_lista(const std::vector<std::string>& direcciones, const char* clave) {
  for (const auto& direccion : direcciones) {
    if (!es_direccion_valida(direccion)) {
      // An address holding control characters is shown as "?", which keeps them out of the
      // message.
      return std::string("\"") + clave + "\": «" + (tiene_control(direccion) ? std::string("?") : direccion) +
             "» no es una dirección de correo válida";
    }
  }
  return std::nullopt;
}

void escribir_lista(rapidjson::PrettyWriter<rapidjson::StringBuffer>& w, const char* clave,
                    const std::vector<std::string>& direcciones) {
  w.Key(clave);
  w.StartArray();
  for (const auto& d : direcciones) {
    w.String(d.c_str(), static_cast<rapidjson::SizeType>(d.size()));
  }
  w.EndArray();
}

}  // namespace

std::string_view nombre_seguridad(SeguridadCorreo seguridad) {
  switch (seguridad) {
    case SeguridadCorreo::starttls:
      return "starttls";
    case SeguridadCorreo::tls:
      return "tls";
    case SeguridadCorreo::ninguna:
      return "ninguna";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "starttls";
}

std::optional<SeguridadCorreo> seguridad_de_nombre(std::string_view nombre) {
  // Going through nombre_seguridad keeps the names in one place, but a new enumerator must be
  // added to this list too, or its name is not read back. The comparison is exact: "TLS" gives
  // nothing.
  for (const auto s : {SeguridadCorreo::starttls, SeguridadCorreo::tls, SeguridadCorreo::ninguna}) {
    if (nombre == nombre_seguridad(s)) {
      return s;
    }
  }
  return std::nullopt;
}

bool es_direccion_valida(std::string_view direccion) {
  // Splitting at the last '@' leaves an earlier one in the local part, whose character set lacks
  // it, so "a@b@c" is refused.
  const auto arroba = direccion.rfind('@');
  if (arroba == std::string_view::npos || arroba == 0 || arroba + 1 == direccion.size() || direccion.size() > 254) {
    return false;
  }
  constexpr std::string_view especiales_local = "!#$%&'*+-/=?^_`{|}~.";
  for (const char c : direccion.substr(0, arroba)) {
    if (!es_letra_o_digito(c) && especiales_local.find(c) == std::string_view::npos) {
      return false;
    }
  }
  const std::string_view dominio = direccion.substr(arroba + 1);
  // Length of the current domain label. A dot with 0 before it refuses "b..c", and the final test
  // refuses a trailing dot; a domain without dots is accepted.
  std::size_t etiqueta = 0;
  for (const char c : dominio) {
    if (c == '.') {
      if (etiqueta == 0) {
        return false;
      }
      etiqueta = 0;
    } else if (es_letra_o_digito(c) || c == '-') {
      ++etiqueta;
    } else {
      return false;
    }
  }
  return etiqueta > 0;
}

std::optional<int> minuto_del_dia(std::string_view hora) {
  const auto digito = [&](std::size_t i) { return hora[i] >= '0' && hora[i] <= '9'; };
  // The size test comes first because the lambda indexes without a bounds check.
  if (hora.size() != 5 || hora[2] != ':' || !digito(0) || !digito(1) || !digito(3) || !digito(4)) {
    return std::nullopt;
  }
  const int h = (hora[0] - '0') * 10 + (hora[1] - '0');
  const int m = (hora[3] - '0') * 10 + (hora[4] - '0');
  if (h > 23 || m > 59) {
    return std::nullopt;
  }
  // "07:30" gives 7 * 60 + 30 = 450; results run from 0 to 1439.
  return h * 60 + m;
}

// The first refusal wins, so a caller learns of one problem at a time. The format checks apply
// even while mail is switched off: incomplete settings can be kept then, malformed ones cannot.
std::optional<RechazoAjuste> validar_ajustes(const AjustesCorreo& a) {
  if (!a.servidor.empty() && !es_servidor_valido(a.servidor)) {
    return RechazoAjuste{"servidor", "\"servidor\" debe ser un nombre de equipo o una dirección IP"};
  }
  if (auto rechazo = rechazo_puerto(a.puerto)) {
    return rechazo;
  }
  if (tiene_control(a.usuario)) {
    return RechazoAjuste{"usuario", "\"usuario\" no puede tener caracteres de control"};
  }
  if (tiene_control(a.ca)) {
    return RechazoAjuste{"ca", "\"ca\" no puede tener caracteres de control"};
  }
  if (!a.remitente.empty() && !es_direccion_valida(a.remitente)) {
    return RechazoAjuste{"remitente", "\"remitente\" no es una dirección de correo válida"};
  }
  if (auto motivo = motivo_lista(a.destinatarios, "destinatarios")) {
    return RechazoAjuste{"destinatarios", std::move(*motivo)};
  }
  if (auto motivo = motivo_lista(a.escalado, "escalado")) {
    return RechazoAjuste{"escalado", std::move(*motivo)};
  }
  if (!a.resumen_diario.empty() && !minuto_del_dia(a.resumen_diario)) {
    return RechazoAjuste{"resumen_diario", "\"resumen_diario\" debe ser una hora HH:MM o estar vacío"};
  }
  // These three may be empty until sending is on; `escalado` and `usuario` may stay empty even
  // then.
  if (a.activado) {
    if (a.servidor.empty()) {
      return RechazoAjuste{"servidor", "\"servidor\" está vacío"};
    }
    if (a.remitente.empty()) {
      return RechazoAjuste{"remitente", "\"remitente\" está vacío"};
    }
    if (a.destinatarios.empty()) {
      return RechazoAjuste{"destinatarios", "\"destinatarios\" está vacío"};
    }
  }
  return std::nullopt;
}

FicheroAjustesCorreo::FicheroAjustesCorreo(std::filesystem::path ruta, std::shared_ptr<SecretStore> secretos)
    : ruta_(std::move(ruta)), secretos_(std::move(secretos)) {}

AjustesCorreo FicheroAjustesCorreo::leer() const {
  AjustesCorreo ajustes;
  const auto objeto = ObjetoAjustes::leer(ruta_, TITULO);
  if (!objeto) {
    return ajustes;
  }
  objeto->booleano("activado", ajustes.activado);
  objeto->texto("servidor", ajustes.servidor);
  if (const rapidjson::Value* puerto = objeto->valor("puerto")) {
    // GetInt needs IsInt to hold; 587.5 or a quoted "587" is refused here, while the range is left
    // to validar_ajustes.
    if (!puerto->IsInt()) {
      objeto->rechazar(MOTIVO_PUERTO);
    }
    ajustes.puerto = puerto->GetInt();
  }
  // Starts as the default's name, so a file without the key converts back to the default instead
  // of being refused.
  std::string seguridad(nombre_seguridad(ajustes.seguridad));
  objeto->texto("seguridad", seguridad);
  if (const auto s = seguridad_de_nombre(seguridad)) {
    ajustes.seguridad = *s;
  } else {
    objeto->rechazar("\"seguridad\" debe ser \"starttls\", \"tls\" o \"ninguna\"");
  }
  objeto->texto("ca", ajustes.ca);
  objeto->texto("usuario", ajustes.usuario);
  objeto->texto("remitente", ajustes.remitente);
  leer_lista(*objeto, "destinatarios", ajustes.destinatarios);
  leer_lista(*objeto, "escalado", ajustes.escalado);
  objeto->texto("resumen_diario", ajustes.resumen_diario);
  objeto->booleano("informe_mensual", ajustes.informe_mensual);
  // Refused settings never get as far as the password.
  if (const auto rechazo = validar_ajustes(ajustes)) {
    objeto->rechazar(rechazo->motivo);
  }
  ajustes.contrasena = leer_contrasena(*objeto, secretos_.get(), nombre_secreto(ajustes));
  return ajustes;
}

void FicheroAjustesCorreo::escribir(const AjustesCorreo& ajustes) const {
  if (const auto rechazo = validar_ajustes(ajustes)) {
    throw std::runtime_error("Ajustes de correo no válidos: " + rechazo->motivo);
  }
  // Comes before the file is written: if protecting the password throws, the old file is still in
  // place. The JSON gets the text returned here, not `ajustes.contrasena`.
  const std::string protegida = proteger_contrasena(secretos_.get(), nombre_secreto(ajustes), ajustes.contrasena,
                                                    "No hay almacén de secretos para la contraseña de correo");
  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
  w.SetIndent(' ', 2);
  const auto texto = [&](const char* clave, const std::string& valor) {
    w.Key(clave);
    w.String(valor.c_str(), static_cast<rapidjson::SizeType>(valor.size()));
  };
  w.StartObject();
  w.Key("activado");
  w.Bool(ajustes.activado);
  texto("servidor", ajustes.servidor);
  w.Key("puerto");
  w.Int(ajustes.puerto);
  texto("seguridad", std::string(nombre_seguridad(ajustes.seguridad)));
  texto("ca", ajustes.ca);
  texto("usuario", ajustes.usuario);
  if (!protegida.empty()) {
    texto(CLAVE_CONTRASENA, protegida);
  }
  texto("remitente", ajustes.remitente);
  escribir_lista(w, "destinatarios", ajustes.destinatarios);
  escribir_lista(w, "escalado", ajustes.escalado);
  texto("resumen_diario", ajustes.resumen_diario);
  w.Key("informe_mensual");
  w.Bool(ajustes.informe_mensual);
  w.EndObject();
  // The writer escapes a NUL inside a value, so this NUL-terminated text cannot be cut short.
  ObjetoAjustes::escribir(ruta_, buffer.GetString());
}

}  // namespace tarnel

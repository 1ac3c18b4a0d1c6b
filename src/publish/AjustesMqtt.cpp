/*
 * Loads, checks and saves the MQTT settings as one JSON object. Reading starts from the defaults,
 * overlays the keys the file has, runs validar_ajustes over the result and only then asks the
 * secret store for the password. Saving goes the other way: the same check, then the password into
 * the store, and the file last. Both directions derive the secret's name from the user and the
 * server, so these two must be settled before the store is used.
 */
#include "publish/AjustesMqtt.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "foundations/text.h"
#include "notify/contrasena_ajustes.h"
#include "storage/ObjetoAjustes.h"

namespace tarnel {

namespace {

// The keys leer accepts without a warning. A new setting needs its key here as well as in leer and
// escribir, or each start logs it as unknown.
constexpr std::array<std::string_view, 11> CLAVES = {"activado", "servidor",  "puerto",         "tls",
                                                     "ca",       "usuario",   CLAVE_CONTRASENA, "prefijo",
                                                     "instancia", "home_assistant", "discovery_prefijo"};

// A topic's first levels: no wildcards, not empty, no empty level at either end.
std::optional<RechazoAjuste> rechazo_prefijo(const char* clave, const std::string& valor) {
  const std::string nombre = std::string("\"") + clave + "\"";
  if (valor.empty()) {
    return RechazoAjuste{clave, nombre + " está vacío"};
  }
  if (valor.find_first_of("+#") != std::string::npos) {
    return RechazoAjuste{clave, nombre + " debe ser un tema MQTT sin comodines"};
  }
  if (valor.front() == '/' || valor.back() == '/') {
    return RechazoAjuste{clave, nombre + " no puede empezar ni terminar por '/'"};
  }
  return std::nullopt;
}

// The user and the server are part of the name, so changing either one looks for another secret:
// "ana" on "broker" ends in "ana@broker".
std::string nombre_secreto(const AjustesMqtt& a) {
  return std::string(PREFIJO_SECRETO_MQTT) + a.usuario + "@" + a.servidor;
}

constexpr const char* TITULO = "Ajustes MQTT";

}  // namespace

// Stops at the first setting refused, so the caller shows one reason at a time. The password, the
// user and the CA file are not checked here.
std::optional<RechazoAjuste> validar_ajustes(const AjustesMqtt& a) {
  if (trim_blanks(a.servidor).empty()) {
    return RechazoAjuste{"servidor", "\"servidor\" está vacío"};
  }
  if (auto rechazo = rechazo_puerto(a.puerto)) {
    return rechazo;
  }
  if (auto rechazo = rechazo_prefijo("prefijo", a.prefijo)) {
    return rechazo;
  }
  // The instance has to be a single topic level, so unlike the two prefixes it may not hold a "/"
  // at all: "planta/1" passes as a prefix and is refused here.
  if (a.instancia.empty() || a.instancia.find_first_of("+#/") != std::string::npos) {
    return RechazoAjuste{"instancia", "\"instancia\" debe ser un nombre sin '/', '+' ni '#'"};
  }
  if (auto rechazo = rechazo_prefijo("discovery_prefijo", a.discovery_prefijo)) {
    return rechazo;
  }
  return std::nullopt;
}

std::string nombre_equipo() {
#ifdef _WIN32
  const char* const nombre = std::getenv("COMPUTERNAME");
  return nombre != nullptr && *nombre != '\0' ? std::string(nombre) : std::string("tarnel");
#else
  std::array<char, 256> nombre{};
  // One byte less than the array is offered, so the zero it was filled with still ends a name that
  // was cut.
  if (gethostname(nombre.data(), nombre.size() - 1) != 0 || nombre[0] == '\0') {
    return "tarnel";
  }
  return nombre.data();
#endif
}

FicheroAjustesMqtt::FicheroAjustesMqtt(std::filesystem::path ruta, std::shared_ptr<SecretStore> secretos)
    : ruta_(std::move(ruta)), secretos_(std::move(secretos)) {}

// Each setting keeps its default unless the file has the key.
AjustesMqtt FicheroAjustesMqtt::leer(const LogFn& log) const {
  AjustesMqtt ajustes;
  // Set before the file is looked at, so the host name also serves when there is no file or no
  // "instancia" in it.
  ajustes.instancia = nombre_equipo();
  const auto objeto = ObjetoAjustes::leer(ruta_, TITULO);
  if (!objeto) {
    return ajustes;
  }
  if (log) {
    for (const auto& clave : objeto->claves_desconocidas(CLAVES)) {
      log("clave desconocida en " + std::string(FICHERO_AJUSTES_MQTT) + ": " + clave);
    }
  }
  objeto->booleano("activado", ajustes.activado);
  objeto->texto("servidor", ajustes.servidor);
  ajustes.servidor = std::string(trim_blanks(ajustes.servidor));
  if (const rapidjson::Value* puerto = objeto->valor("puerto")) {
    // The type is tested first because GetInt needs an integer: "1883" in quotes is refused, not
    // converted.
    if (!puerto->IsInt() || rechazo_puerto(puerto->GetInt())) {
      objeto->rechazar(MOTIVO_PUERTO);
    }
    ajustes.puerto = puerto->GetInt();
  }
  objeto->booleano("tls", ajustes.tls);
  objeto->texto("ca", ajustes.ca);
  objeto->texto("usuario", ajustes.usuario);
  objeto->texto("prefijo", ajustes.prefijo);
  objeto->texto("instancia", ajustes.instancia);
  objeto->booleano("home_assistant", ajustes.home_assistant);
  objeto->texto("discovery_prefijo", ajustes.discovery_prefijo);
  if (const auto rechazo = validar_ajustes(ajustes)) {
    objeto->rechazar(rechazo->motivo);
  }
  // Comes last because the secret's name needs the user and the trimmed server read above.
  ajustes.contrasena = leer_contrasena(*objeto, secretos_.get(), nombre_secreto(ajustes));
  return ajustes;
}

void FicheroAjustesMqtt::escribir(const AjustesMqtt& ajustes) const {
  if (const auto rechazo = validar_ajustes(ajustes)) {
    rechazar_ajustes(TITULO, ruta_, rechazo->motivo);
  }
  // The store is asked before anything is written: if it is absent or fails, the exception leaves
  // the old file in place.
  const std::string protegida = proteger_contrasena(secretos_.get(), nombre_secreto(ajustes), ajustes.contrasena,
                                                    "No hay almacén de secretos para la contraseña MQTT");
  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
  w.SetIndent(' ', 2);
  w.StartObject();
  w.Key("activado");
  w.Bool(ajustes.activado);
  w.Key("servidor");
  w.String(ajustes.servidor.c_str());
  w.Key("puerto");
  w.Int(ajustes.puerto);
  w.Key("tls");
  w.Bool(ajustes.tls);
  w.Key("ca");
  w.String(ajustes.ca.c_str());
  w.Key("usuario");
  w.String(ajustes.usuario.c_str());
  // Without a password the key is left out, which leer_contrasena reads back as no password.
  if (!protegida.empty()) {
    w.Key(CLAVE_CONTRASENA);
    w.String(protegida.c_str());
  }
  w.Key("prefijo");
  w.String(ajustes.prefijo.c_str());
  w.Key("instancia");
  w.String(ajustes.instancia.c_str());
  w.Key("home_assistant");
  w.Bool(ajustes.home_assistant);
  w.Key("discovery_prefijo");
  w.String(ajustes.discovery_prefijo.c_str());
  w.EndObject();
  ObjetoAjustes::escribir(ruta_, buffer.GetString());
}

}  // namespace tarnel

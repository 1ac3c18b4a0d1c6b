#include "publish/AjustesMqtt.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <ios>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "foundations/FicheroTemporal.h"
#include "foundations/folders.h"
#include "foundations/lectura_fichero.h"
#include "foundations/text.h"

namespace tarnel {

namespace {

// The password's field: the protected form, never the password itself.
constexpr const char* CLAVE_CONTRASENA = "contrasena";
constexpr std::array<std::string_view, 11> CLAVES = {"activado", "servidor",  "puerto",         "tls",
                                                     "ca",       "usuario",   CLAVE_CONTRASENA, "prefijo",
                                                     "instancia", "home_assistant", "discovery_prefijo"};
constexpr const char* MOTIVO_PUERTO = "\"puerto\" debe ser un número entre 1 y 65535";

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

std::string nombre_secreto(const AjustesMqtt& a) {
  return std::string(PREFIJO_SECRETO_MQTT) + a.usuario + "@" + a.servidor;
}

[[noreturn]] void fallo(const std::filesystem::path& ruta, const std::string& motivo) {
  throw std::runtime_error("Ajustes MQTT no válidos en " + path_text(ruta) + ": " + motivo);
}

void leer_texto(const rapidjson::Value& raiz, const char* clave, std::string& destino,
                const std::filesystem::path& ruta) {
  if (const auto it = raiz.FindMember(clave); it != raiz.MemberEnd()) {
    if (!it->value.IsString()) {
      fallo(ruta, std::string("\"") + clave + "\" debe ser un texto");
    }
    destino.assign(it->value.GetString(), it->value.GetStringLength());
  }
}

void leer_booleano(const rapidjson::Value& raiz, const char* clave, bool& destino, const std::filesystem::path& ruta) {
  if (const auto it = raiz.FindMember(clave); it != raiz.MemberEnd()) {
    if (!it->value.IsBool()) {
      fallo(ruta, std::string("\"") + clave + "\" debe ser true o false");
    }
    destino = it->value.GetBool();
  }
}

}  // namespace

std::optional<RechazoAjuste> validar_ajustes(const AjustesMqtt& a) {
  if (trim_blanks(a.servidor).empty()) {
    return RechazoAjuste{"servidor", "\"servidor\" está vacío"};
  }
  if (a.puerto < 1 || a.puerto > 65535) {
    return RechazoAjuste{"puerto", MOTIVO_PUERTO};
  }
  if (auto rechazo = rechazo_prefijo("prefijo", a.prefijo)) {
    return rechazo;
  }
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
  if (gethostname(nombre.data(), nombre.size() - 1) != 0 || nombre[0] == '\0') {
    return "tarnel";
  }
  return nombre.data();
#endif
}

FicheroAjustesMqtt::FicheroAjustesMqtt(std::filesystem::path ruta, std::shared_ptr<SecretStore> secretos)
    : ruta_(std::move(ruta)), secretos_(std::move(secretos)) {}

AjustesMqtt FicheroAjustesMqtt::leer(const LogFn& log) const {
  AjustesMqtt ajustes;
  ajustes.instancia = nombre_equipo();
  std::optional<std::string> texto;
  try {
    texto = leer_json_ajustes(ruta_);
  } catch (const FicheroRechazado& e) {
    fallo(ruta_, e.what());
  } catch (const std::ios_base::failure&) {
    // It opened but cannot be read (a folder by that name, on Linux): it holds
    // no object, said in the settings' words rather than the C++ library's.
    fallo(ruta_, "no es un objeto JSON");
  }
  if (!texto) {
    return ajustes;
  }
  // Notepad saves UTF-8 with a byte-order mark.
  constexpr std::string_view BOM = "\xEF\xBB\xBF";
  const std::string_view json = std::string_view(*texto).starts_with(BOM) ? std::string_view(*texto).substr(BOM.size())
                                                                          : std::string_view(*texto);
  rapidjson::Document raiz;
  raiz.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
  if (raiz.HasParseError() || !raiz.IsObject()) {
    fallo(ruta_, "no es un objeto JSON");
  }
  for (auto it = raiz.MemberBegin(); it != raiz.MemberEnd(); ++it) {
    const std::string_view clave(it->name.GetString(), it->name.GetStringLength());
    if (std::find(CLAVES.begin(), CLAVES.end(), clave) == CLAVES.end() && log) {
      log("clave desconocida en " + std::string(FICHERO_AJUSTES_MQTT) + ": " + std::string(clave));
    }
  }
  leer_booleano(raiz, "activado", ajustes.activado, ruta_);
  leer_texto(raiz, "servidor", ajustes.servidor, ruta_);
  ajustes.servidor = std::string(trim_blanks(ajustes.servidor));
  if (const auto it = raiz.FindMember("puerto"); it != raiz.MemberEnd()) {
    if (!it->value.IsInt() || it->value.GetInt() < 1 || it->value.GetInt() > 65535) {
      fallo(ruta_, MOTIVO_PUERTO);
    }
    ajustes.puerto = it->value.GetInt();
  }
  leer_booleano(raiz, "tls", ajustes.tls, ruta_);
  leer_texto(raiz, "ca", ajustes.ca, ruta_);
  leer_texto(raiz, "usuario", ajustes.usuario, ruta_);
  leer_texto(raiz, "prefijo", ajustes.prefijo, ruta_);
  leer_texto(raiz, "instancia", ajustes.instancia, ruta_);
  leer_booleano(raiz, "home_assistant", ajustes.home_assistant, ruta_);
  leer_texto(raiz, "discovery_prefijo", ajustes.discovery_prefijo, ruta_);
  if (const auto rechazo = validar_ajustes(ajustes)) {
    fallo(ruta_, rechazo->motivo);
  }
  std::string protegida;
  leer_texto(raiz, CLAVE_CONTRASENA, protegida, ruta_);
  if (!protegida.empty()) {
    if (!secretos_ || !secretos_->reconoce(protegida)) {
      fallo(ruta_, "la contraseña no está en el almacén de secretos");
    }
    ajustes.contrasena = secretos_->recuperar(nombre_secreto(ajustes), protegida);
  }
  return ajustes;
}

void FicheroAjustesMqtt::escribir(const AjustesMqtt& ajustes) const {
  if (const auto rechazo = validar_ajustes(ajustes)) {
    fallo(ruta_, rechazo->motivo);
  }
  std::string protegida;
  if (!ajustes.contrasena.empty()) {
    if (!secretos_) {
      throw std::runtime_error("No hay almacén de secretos para la contraseña MQTT");
    }
    protegida = secretos_->proteger(nombre_secreto(ajustes), ajustes.contrasena);
  }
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

  if (ruta_.has_parent_path()) {
    std::filesystem::create_directories(ruta_.parent_path());
  }
  FicheroTemporal temporal(ruta_);
  {
    std::ofstream salida(temporal.ruta(), std::ios::binary | std::ios::trunc);
    salida << buffer.GetString() << '\n';
    if (!salida.flush()) {
      throw std::runtime_error("No se pudo escribir " + path_text(ruta_));
    }
  }
  temporal.confirmar();
}

}  // namespace tarnel

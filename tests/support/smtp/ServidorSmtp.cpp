/*
 * Runs a Python SMTP server as a child process and reads back the mail it accepted. arrancar turns
 * the options into command-line arguments and learns the port from a file the server writes;
 * ajustes then describes that server to the code under test. Each accepted message is a numbered
 * JSON file in carpeta_, which leer_recibido turns into a CorreoRecibido. The files are the sole
 * channel for messages, so they can still be read after parar.
 */
#include "support/smtp/ServidorSmtp.h"

#include <rapidjson/document.h>

#include <csignal>
#include <stdexcept>

#include "support/eventually.h"
#include "support/file_bytes.h"
#include "support/build_tree.h"

namespace tarnel::test {

namespace {

// An absent key or a value that is not a string gives "", and the explicit length keeps embedded
// zero bytes.
std::string texto(const rapidjson::Value& v, const char* clave) {
  const auto it = v.FindMember(clave);
  return it != v.MemberEnd() && it->value.IsString() ? std::string(it->value.GetString(), it->value.GetStringLength())
                                                     : std::string();
}

bool booleano(const rapidjson::Value& v, const char* clave) {
  const auto it = v.FindMember(clave);
  return it != v.MemberEnd() && it->value.IsBool() && it->value.GetBool();
}

// The attachment's bytes: the server wrote them in base64.
std::string de_base64(const std::string& texto) {
  // Each character adds 6 bits and a byte is taken out as soon as 8 are there. For "TQ==": T is 19
  // and Q is 16, so acumulado is 19 * 64 + 16 = 1232 with 12 bits; shifted right by 4 it gives 77,
  // the letter M. The 4 bits left over are padding and are dropped.
  std::string salida;
  int bits = 0;
  std::uint32_t acumulado = 0;
  for (const char c : texto) {
    int v = -1;
    if (c >= 'A' && c <= 'Z') {
      v = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      v = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      v = c - '0' + 52;
    } else if (c == '+') {
      v = 62;
    } else if (c == '/') {
      v = 63;
    }
    if (v < 0) {
      // Skips the = padding and line breaks, which carry no bits.
      continue;
    }
    acumulado = acumulado << 6 | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // At most 12 bits are pending at this point, so older bits shifted out of the top of
      // acumulado are no longer needed.
      salida += static_cast<char>(acumulado >> bits & 0xff);
    }
  }
  return salida;
}

// An absent file reads as empty, which is not valid JSON, so it throws as well. Missing text
// fields become "", but para, cabeceras and adjuntos must be present with the expected kind.
CorreoRecibido leer_recibido(const std::filesystem::path& ruta) {
  const std::string json = file_bytes(ruta);
  rapidjson::Document doc;
  doc.Parse(json.data(), json.size());
  if (doc.HasParseError() || !doc.IsObject()) {
    throw std::runtime_error("unreadable " + ruta.string());
  }
  const rapidjson::Value& r = doc;
  CorreoRecibido c;
  c.de = texto(r, "de");
  for (const auto& p : r["para"].GetArray()) {
    c.para.emplace_back(p.GetString());
  }
  c.tls = booleano(r, "tls");
  c.autenticado = booleano(r, "autenticado");
  for (const auto& m : r["cabeceras"].GetObject()) {
    c.cabeceras.emplace_back(m.name.GetString(), m.value.GetString());
  }
  c.asunto = texto(r, "asunto");
  c.tipo = texto(r, "tipo");
  c.tipo_cuerpo = texto(r, "tipo_cuerpo");
  c.charset_cuerpo = texto(r, "charset_cuerpo");
  c.cuerpo = texto(r, "cuerpo");
  for (const auto& a : r["adjuntos"].GetArray()) {
    c.adjuntos.push_back({texto(a, "nombre"), texto(a, "tipo"), texto(a, "codificacion"), de_base64(texto(a, "datos"))});
  }
  c.crudo = texto(r, "crudo");
  return c;
}

}  // namespace

std::string CorreoRecibido::cabecera(const std::string& nombre) const {
  // The name must match exactly, upper and lower case included; of repeated headers the first one
  // counts.
  for (const auto& [k, v] : cabeceras) {
    if (k == nombre) {
      return v;
    }
  }
  return {};
}

// The comma expression creates the folder inside the initializer list, because the certificate is
// written there before the constructor body runs. It relies on carpeta_ being declared ahead of
// certificado_.
ServidorSmtp::ServidorSmtp(const std::filesystem::path& carpeta, OpcionesServidorSmtp opciones)
    : carpeta_(carpeta / "smtp"),
      opciones_(std::move(opciones)),
      certificado_((std::filesystem::create_directories(carpeta_), carpeta_), "smtp") {
  arrancar();
}

ServidorSmtp::~ServidorSmtp() { parar(); }

AjustesCorreo ServidorSmtp::ajustes() const {
  AjustesCorreo a;
  a.activado = true;
  a.servidor = "127.0.0.1";
  // The port read by the latest arrancar, which has run by the time the constructor returns.
  a.puerto = puerto_;
  a.seguridad = opciones_.seguridad;
  a.ca = certificado_.certificado().string();
  if (opciones_.usuario) {
    a.usuario = opciones_.usuario->first;
    a.contrasena = opciones_.usuario->second;
  }
  a.remitente = "tarnel@planta.example";
  a.destinatarios = {"calidad@planta.example"};
  return a;
}

void ServidorSmtp::arrancar() {
  const auto salida = carpeta_ / ("run" + std::to_string(arranques_++));
  std::filesystem::create_directories(salida);
  const auto fichero_puerto = carpeta_ / "puerto";
  // A port file from an earlier run would end the wait below before the new server is up.
  std::filesystem::remove(fichero_puerto);
  // puerto_ is 0 on the first start and the server reports the port it got; a restart passes that
  // number, so settings handed out earlier stay valid.
  std::vector<std::string> args = {test::in_build_tree(TARNEL_SERVIDOR_SMTP).string(), "--carpeta", carpeta_.string(),
                                   "--puerto",  std::to_string(puerto_), "--seguridad",
                                   std::string(nombre_seguridad(opciones_.seguridad))};
  if (opciones_.seguridad != SeguridadCorreo::ninguna) {
    args.insert(args.end(), {"--certificado", certificado_.certificado().string(), "--clave",
                             certificado_.clave().string()});
  }
  if (opciones_.usuario) {
    args.insert(args.end(), {"--usuario", opciones_.usuario->first, "--contrasena", opciones_.usuario->second});
  }
  for (const auto& d : opciones_.rechaza) {
    args.insert(args.end(), {"--rechaza", d});
  }
  for (const auto& d : opciones_.aplaza) {
    args.insert(args.end(), {"--aplaza", d});
  }
  if (opciones_.mudo) {
    args.emplace_back("--mudo");
  }
  proceso_ = std::make_unique<ChildProcess>("/usr/bin/python3", args,
                                            std::map<std::string, std::optional<std::string>>{}, salida);
  // The wait also ends when the process has exited, so a failed start is reported at once and not
  // after 30 seconds. The second check for the file tells the two outcomes apart.
  if (!eventually([&] { return std::filesystem::exists(fichero_puerto) || proceso_->wait(std::chrono::milliseconds(0)).has_value(); },
                  std::chrono::seconds(30)) ||
      !std::filesystem::exists(fichero_puerto)) {
    throw std::runtime_error("the SMTP server did not start: " + proceso_->stderr_text());
  }
  puerto_ = std::stoi(file_bytes(fichero_puerto));
}

void ServidorSmtp::parar() {
  if (proceso_) {
    proceso_->send(SIGTERM);
    proceso_->wait(std::chrono::seconds(20));
    proceso_.reset();
  }
}

std::vector<CorreoRecibido> ServidorSmtp::recibidos() const {
  std::vector<CorreoRecibido> todos;
  // Numbering starts at 1 and the first missing number ends the list, which keeps the messages in
  // order.
  for (int n = 1;; ++n) {
    const auto ruta = carpeta_ / (std::to_string(n) + ".json");
    if (!std::filesystem::exists(ruta)) {
      break;
    }
    todos.push_back(leer_recibido(ruta));
  }
  return todos;
}

std::vector<CorreoRecibido> ServidorSmtp::esperar(std::size_t n, std::chrono::milliseconds limite) const {
  // The result of the wait is ignored: after the limit the caller gets whatever has arrived,
  // possibly fewer than n, and checks the size itself. More than n can come back too.
  eventually([&] { return std::filesystem::exists(carpeta_ / (std::to_string(n) + ".json")); }, limite);
  return recibidos();
}

}  // namespace tarnel::test

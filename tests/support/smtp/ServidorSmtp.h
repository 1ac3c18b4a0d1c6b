#pragma once
// A real SMTP server (aiosmtpd, tests/support/smtp/servidor_smtp.py) on
// 127.0.0.1 for one test: STARTTLS or TLS with a certificate the test makes,
// AUTH with one user, addresses it refuses for good or for now, or a server
// that accepts connections and never answers. What it accepts is read back as
// a mail reader parsed it.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "notify/AjustesCorreo.h"
#include "support/ChildProcess.h"
#include "support/botapi/CertificadoPrueba.h"

namespace tarnel::test {

struct OpcionesServidorSmtp {
  SeguridadCorreo seguridad = SeguridadCorreo::starttls;
  std::optional<std::pair<std::string, std::string>> usuario;
  std::vector<std::string> rechaza;  // 550 to RCPT
  std::vector<std::string> aplaza;   // 451 to RCPT
  bool mudo = false;
};

struct AdjuntoRecibido {
  std::string nombre;
  std::string tipo;
  std::string codificacion;
  std::string datos;  // the decoded bytes
};

struct CorreoRecibido {
  std::string de;
  std::vector<std::string> para;
  bool tls = false;
  bool autenticado = false;
  std::vector<std::pair<std::string, std::string>> cabeceras;
  std::string asunto;  // decoded
  std::string tipo;
  std::string tipo_cuerpo;
  std::string charset_cuerpo;
  std::string cuerpo;  // decoded
  std::vector<AdjuntoRecibido> adjuntos;
  std::string crudo;

  // The header's value as the reader decoded it; "" when absent.
  std::string cabecera(const std::string& nombre) const;
};

class ServidorSmtp {
 public:
  ServidorSmtp(const std::filesystem::path& carpeta, OpcionesServidorSmtp opciones = {});
  ~ServidorSmtp();
  ServidorSmtp(const ServidorSmtp&) = delete;
  ServidorSmtp& operator=(const ServidorSmtp&) = delete;

  // Starts (again, on the same port) and returns once it listens.
  void arrancar();
  void parar();

  int puerto() const { return puerto_; }
  // The certificate to trust.
  std::filesystem::path ca() const { return certificado_.certificado(); }
  // Settings that reach this server as it was started: its security, the
  // certificate trusted, its user; sender and recipients to be filled in.
  AjustesCorreo ajustes() const;

  // Everything accepted so far, in order.
  std::vector<CorreoRecibido> recibidos() const;
  // Waits (bounded) until `n` messages have been accepted.
  std::vector<CorreoRecibido> esperar(std::size_t n, std::chrono::milliseconds limite = std::chrono::seconds(30)) const;

 private:
  std::filesystem::path carpeta_;
  OpcionesServidorSmtp opciones_;
  CertificadoPrueba certificado_;
  int puerto_ = 0;
  int arranques_ = 0;
  std::unique_ptr<ChildProcess> proceso_;
};

}  // namespace tarnel::test

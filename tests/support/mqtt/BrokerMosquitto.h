#pragma once
// A real mosquitto broker on 127.0.0.1 for one test: a free port, its config,
// persistence and log in the test's folder; optionally TLS with a certificate
// the test makes and a password file.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/ChildProcess.h"
#include "support/botapi/CertificadoPrueba.h"

namespace tarnel::test {

struct OpcionesBroker {
  bool tls = false;
  // With a user, anonymous clients are refused.
  std::optional<std::pair<std::string, std::string>> usuario;
};

class BrokerMosquitto {
 public:
  BrokerMosquitto(const std::filesystem::path& carpeta, OpcionesBroker opciones = {});
  ~BrokerMosquitto();

  // Starts (again, on the same port) and returns once it accepts connections.
  void arrancar();
  // SIGTERM: it writes its persistence and ends.
  void parar();

  int puerto() const { return puerto_; }
  // The certificate to trust, with TLS.
  std::filesystem::path ca() const;

 private:
  std::filesystem::path carpeta_;
  OpcionesBroker opciones_;
  int puerto_ = 0;
  std::optional<CertificadoPrueba> certificado_;
  std::unique_ptr<ChildProcess> proceso_;
  int arranques_ = 0;
};

}  // namespace tarnel::test

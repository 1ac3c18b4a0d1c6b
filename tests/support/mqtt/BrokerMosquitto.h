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
  std::optional<std::pair<std::string, std::string>> usuario = std::nullopt;
  // The largest packet it takes; a larger one drops the connection.
  std::optional<int> max_packet_size = std::nullopt;
  // An access list (mosquitto's acl_file syntax).
  std::optional<std::string> acl = std::nullopt;
  // No limit on what it queues for a persistent subscriber that is away.
  // Off with an access list: mosquitto 2.0.11 then drops a client whose
  // retained message the list denies.
  bool cola_sin_limite = true;
};

class BrokerMosquitto {
 public:
  BrokerMosquitto(const std::filesystem::path& carpeta, OpcionesBroker opciones = {});
  ~BrokerMosquitto();

  // Starts (again, on the same port) and returns once it accepts connections.
  void arrancar();
  // SIGTERM: it writes its persistence and ends.
  void parar();
  // SIGSTOP and SIGCONT: a broker that hangs with its connections open.
  void congelar();
  void descongelar();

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

#pragma once
// A self-signed certificate for 127.0.0.1 made with OpenSSL, written as PEM
// files, for TLS servers that tests start on the loopback address.

#include <filesystem>
#include <string>

namespace tarnel::test {

class CertificadoPrueba {
 public:
  // Writes "{nombre}.crt" and "{nombre}.key" into `carpeta`.
  CertificadoPrueba(const std::filesystem::path& carpeta, const std::string& nombre);

  const std::filesystem::path& certificado() const { return certificado_; }
  const std::filesystem::path& clave() const { return clave_; }

 private:
  std::filesystem::path certificado_;
  std::filesystem::path clave_;
};

}  // namespace tarnel::test

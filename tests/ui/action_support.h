#pragma once
// What the action, wizard and placement tests share: what the worker threads
// and the log report, and secret stores that stand for a platform with and
// without a usable Secret Service.

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "notify/SecretStore.h"

namespace tarnel::test {

// Lines and messages from any thread, read back on the test thread.
class Recorder {
 public:
  void add(std::string line) {
    const std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> lines() const {
    const std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Keeps the secrets in memory, as a working platform store would keep them.
class MemorySecretStore final : public SecretStore {
 public:
  std::string proteger(const std::string& nombre, const std::string& secreto) override {
    secrets_[nombre] = secreto;
    return std::string(PREFIX) + nombre;
  }
  std::string recuperar(const std::string& nombre, std::string_view /*protegido*/) override {
    const auto it = secrets_.find(nombre);
    if (it == secrets_.end()) {
      throw std::runtime_error("secreto desconocido");
    }
    return it->second;
  }
  bool reconoce(std::string_view campo) const override { return campo.starts_with(PREFIX); }

 private:
  static constexpr std::string_view PREFIX = "memoria:";
  std::map<std::string, std::string> secrets_;
};

// A desktop without a Secret Service: nothing can be protected.
class MissingSecretStore final : public SecretStore {
 public:
  std::string proteger(const std::string& /*nombre*/, const std::string& /*secreto*/) override {
    throw std::runtime_error("No se pudo guardar el token de Telegram de forma segura: no hay Secret Service");
  }
  std::string recuperar(const std::string& /*nombre*/, std::string_view /*protegido*/) override {
    throw std::runtime_error("no hay Secret Service");
  }
  bool reconoce(std::string_view /*campo*/) const override { return false; }
};

}  // namespace tarnel::test

#pragma once
// Who may sign reports: each signer's name and the signing password the
// signer set at first use, kept only as a salted PBKDF2-HMAC-SHA-256 hash
// (`firmantes` in the device database). Three wrong passwords in a row lock
// that signer for 15 minutes, on the injected clock, across restarts and
// across programs (the command-line exporter counts too).
//
// Each call opens its own connection and runs short transactions; the
// password is hashed outside any transaction, so the database is never held
// for the hash's fraction of a second. The password is never stored, logged
// or returned.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundations/Clock.h"

namespace tarnel {

class Firmantes {
 public:
  static constexpr std::uint32_t ITERACIONES = 300000;
  static constexpr int INTENTOS = 3;
  static constexpr std::int64_t BLOQUEO_S = std::int64_t{15} * 60;
  static constexpr std::size_t LARGO_MINIMO = 8;

  enum class Resultado { correcta, incorrecta, bloqueado, desconocido };
  struct Comprobacion {
    Resultado resultado = Resultado::desconocido;
    int intentos_restantes = 0;            // before the lock, after a wrong one
    std::optional<std::int64_t> hasta;     // Unix seconds the lock lasts until
    bool bloqueo_nuevo = false;            // this wrong password locked it
  };

  Firmantes(std::filesystem::path ruta_bd, std::shared_ptr<Clock> reloj = nullptr);

  // Creates the table when missing (the database must exist).
  void crear_tabla() const;
  // The name as the table keys it: without blanks at its ends.
  static std::string normalizar(std::string_view nombre);
  bool existe(std::string_view nombre) const;
  // First use: the signer's password. Throws std::invalid_argument for an
  // empty name, a password shorter than LARGO_MINIMO or a signer that exists.
  void dar_de_alta(std::string_view nombre, std::string_view contrasena) const;
  // A locked signer is refused without looking at the password.
  Comprobacion comprobar(std::string_view nombre, std::string_view contrasena) const;
  // "{nombre}: …" in Spanish, for a refusal.
  static std::string texto(const Comprobacion& c, std::string_view nombre);

 private:
  std::filesystem::path ruta_;
  std::shared_ptr<Clock> reloj_;
};

}  // namespace tarnel

#pragma once
// SHA-256 and HMAC-SHA-256 of the platform's cryptographic library: OpenSSL's
// libcrypto on POSIX (Sha256_posix.cpp), CNG on Windows (Sha256_win.cpp).
// Every failure of the library throws std::runtime_error.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace tarnel {

inline constexpr std::size_t TAM_RESUMEN = 32;
using Resumen = std::array<std::uint8_t, TAM_RESUMEN>;

// An incremental digest: feed it in any pieces, the result is that of the
// bytes joined.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void anadir(std::span<const std::uint8_t> datos);
  void anadir(std::string_view texto) {
    anadir(std::span(reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()));
  }
  // The digest of everything added since construction or the last call; the
  // object then starts again, empty.
  Resumen terminar();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

Resumen sha256(std::span<const std::uint8_t> datos);
Resumen hmac_sha256(std::span<const std::uint8_t> clave, std::span<const std::uint8_t> datos);
// PBKDF2 with HMAC-SHA-256 (RFC 8018), one 32-byte block: what is kept of a password.
Resumen pbkdf2_hmac_sha256(std::string_view contrasena, std::span<const std::uint8_t> sal, std::uint32_t iteraciones);

}  // namespace tarnel

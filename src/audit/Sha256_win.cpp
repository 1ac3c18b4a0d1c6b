/*
 * Computes the same digests through CNG. One-shot hashes and HMACs share de_una_vez, which opens a
 * provider for the length of the call, while the incremental object holds its own provider and a
 * hash handle that is replaced after each digest. PBKDF2 runs on a provider opened in HMAC mode. A
 * negative NTSTATUS from opening, hashing or deriving becomes an exception through fallo.
 */
#include "audit/Sha256.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <stdexcept>
#include <string>
#include <vector>

namespace tarnel {

namespace {

[[noreturn]] void fallo(const char* que, NTSTATUS estado) {
  throw std::runtime_error(std::string("No se pudo calcular el resumen SHA-256 (") + que + ", estado " +
                           std::to_string(static_cast<unsigned long>(estado)) + ").");
}

// An algorithm provider for the whole call: plain SHA-256 or its HMAC.
class Proveedor {
 public:
  // If opening fails the constructor throws and the destructor does not run, so no null handle
  // reaches BCryptCloseAlgorithmProvider.
  explicit Proveedor(bool hmac) {
    const NTSTATUS estado = BCryptOpenAlgorithmProvider(&alg_, BCRYPT_SHA256_ALGORITHM, nullptr,
                                                        hmac ? BCRYPT_ALG_HANDLE_HMAC_FLAG : 0);
    if (estado < 0) {
      fallo("BCryptOpenAlgorithmProvider", estado);
    }
  }
  ~Proveedor() { BCryptCloseAlgorithmProvider(alg_, 0); }
  // Not copyable: two owners would close the same handle twice.
  Proveedor(const Proveedor&) = delete;
  Proveedor& operator=(const Proveedor&) = delete;
  BCRYPT_ALG_HANDLE get() const { return alg_; }

 private:
  BCRYPT_ALG_HANDLE alg_ = nullptr;
};

// With hmac false the key must be empty, as sha256 passes it, because CNG takes a secret only on a
// provider opened with the HMAC flag.
Resumen de_una_vez(bool hmac, std::span<const std::uint8_t> clave, std::span<const std::uint8_t> datos) {
  const Proveedor alg(hmac);
  Resumen r{};
  // BCryptHash takes non-const buffers that it only reads.
  const NTSTATUS estado =
      BCryptHash(alg.get(), const_cast<PUCHAR>(clave.data()), static_cast<ULONG>(clave.size()),
                 const_cast<PUCHAR>(datos.data()), static_cast<ULONG>(datos.size()), r.data(), static_cast<ULONG>(r.size()));
  if (estado < 0) {
    fallo("BCryptHash", estado);
  }
  return r;
}

}  // namespace

struct Sha256::Impl {
  // Declared before hash so that it is open when the constructor body calls empezar. It is closed
  // after ~Impl has destroyed the hash made from it.
  Proveedor alg{false};
  BCRYPT_HASH_HANDLE hash = nullptr;

  void empezar() {
    const NTSTATUS estado = BCryptCreateHash(alg.get(), &hash, nullptr, 0, nullptr, 0, 0);
    if (estado < 0) {
      fallo("BCryptCreateHash", estado);
    }
  }
  // Clearing the handle makes a second call harmless: if terminar closes it and then throws, ~Impl
  // finds null and does not destroy it again.
  void cerrar() {
    if (hash != nullptr) {
      BCryptDestroyHash(hash);
      hash = nullptr;
    }
  }
  Impl() { empezar(); }
  ~Impl() { cerrar(); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::anadir(std::span<const std::uint8_t> datos) {
  if (datos.empty()) {
    return;
  }
  const NTSTATUS estado =
      BCryptHashData(impl_->hash, const_cast<PUCHAR>(datos.data()), static_cast<ULONG>(datos.size()), 0);
  if (estado < 0) {
    fallo("BCryptHashData", estado);
  }
}

Resumen Sha256::terminar() {
  Resumen r{};
  const NTSTATUS estado = BCryptFinishHash(impl_->hash, r.data(), static_cast<ULONG>(r.size()), 0);
  // A finished hash object cannot be fed again: a new one takes its place.
  impl_->cerrar();
  // Tested only after the handle is closed, so a failed finish does not leave a spent hash in
  // place.
  if (estado < 0) {
    fallo("BCryptFinishHash", estado);
  }
  impl_->empezar();
  return r;
}

Resumen sha256(std::span<const std::uint8_t> datos) { return de_una_vez(false, {}, datos); }

Resumen hmac_sha256(std::span<const std::uint8_t> clave, std::span<const std::uint8_t> datos) {
  return de_una_vez(true, clave, datos);
}

Resumen pbkdf2_hmac_sha256(std::string_view contrasena, std::span<const std::uint8_t> sal, std::uint32_t iteraciones) {
  // Refused before a provider is opened. There is no CNG status to report yet, so the message
  // carries estado 0.
  if (iteraciones == 0) {
    fallo("BCryptDeriveKeyPBKDF2", 0);
  }
  const Proveedor alg(true);
  Resumen r{};
  // The password and the salt are only read, whatever the signature says.
  const NTSTATUS estado = BCryptDeriveKeyPBKDF2(
      alg.get(), reinterpret_cast<PUCHAR>(const_cast<char*>(contrasena.data())), static_cast<ULONG>(contrasena.size()),
      const_cast<PUCHAR>(sal.data()), static_cast<ULONG>(sal.size()), iteraciones, r.data(), static_cast<ULONG>(r.size()),
      0);
  if (estado < 0) {
    fallo("BCryptDeriveKeyPBKDF2", estado);
  }
  return r;
}

}  // namespace tarnel

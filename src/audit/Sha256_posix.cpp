/*
 * Computes SHA-256, HMAC and PBKDF2 through OpenSSL, either in one call or incrementally. The
 * incremental object keeps an EVP context that empezar readies at construction and again after
 * each digest, so anadir and terminar find it initialised. Each library result is checked, and a
 * failure leaves through fallo as an exception, not as a partly filled digest.
 */
#include "audit/Sha256.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <climits>
#include <stdexcept>

namespace tarnel {

namespace {

[[noreturn]] void fallo(const char* que) {
  throw std::runtime_error(std::string("No se pudo calcular el resumen SHA-256 (") + que + ").");
}

}  // namespace

struct Sha256::Impl {
  struct Liberar {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
  };
  std::unique_ptr<EVP_MD_CTX, Liberar> ctx{EVP_MD_CTX_new()};

  void empezar() {
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
      fallo("EVP_DigestInit_ex");
    }
  }
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) { impl_->empezar(); }
// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it.
Sha256::~Sha256() = default;
// The source is left with a null impl_: assign to it or destroy it, but do not feed it or finish
// it.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::anadir(std::span<const std::uint8_t> datos) {
  if (!datos.empty() && EVP_DigestUpdate(impl_->ctx.get(), datos.data(), datos.size()) != 1) {
    fallo("EVP_DigestUpdate");
  }
}

Resumen Sha256::terminar() {
  Resumen r{};
  unsigned int largo = 0;
  if (EVP_DigestFinal_ex(impl_->ctx.get(), r.data(), &largo) != 1 || largo != r.size()) {
    fallo("EVP_DigestFinal_ex");
  }
  // EVP_DigestFinal_ex ends the context's digest, and a new init is needed before the next
  // EVP_DigestUpdate.
  impl_->empezar();
  return r;
}

Resumen sha256(std::span<const std::uint8_t> datos) {
  Resumen r{};
  unsigned int largo = 0;
  if (EVP_Digest(datos.data(), datos.size(), r.data(), &largo, EVP_sha256(), nullptr) != 1 || largo != r.size()) {
    fallo("EVP_Digest");
  }
  return r;
}

Resumen hmac_sha256(std::span<const std::uint8_t> clave, std::span<const std::uint8_t> datos) {
  Resumen r{};
  unsigned int largo = 0;
  // HMAC() takes a null key as "no key"; an empty one must still be a key.
  static const std::uint8_t vacia = 0;
  const std::uint8_t* k = clave.empty() ? &vacia : clave.data();
  if (HMAC(EVP_sha256(), k, static_cast<int>(clave.size()), datos.data(), datos.size(), r.data(), &largo) ==
          nullptr ||
      largo != r.size()) {
    fallo("HMAC");
  }
  return r;
}

Resumen pbkdf2_hmac_sha256(std::string_view contrasena, std::span<const std::uint8_t> sal, std::uint32_t iteraciones) {
  Resumen r{};
  // OpenSSL takes the count as an int, so 3000000000 is refused here instead of turning negative
  // in the cast. Zero is refused too.
  if (iteraciones == 0 || iteraciones > static_cast<std::uint32_t>(INT_MAX) ||
      PKCS5_PBKDF2_HMAC(contrasena.data(), static_cast<int>(contrasena.size()), sal.data(), static_cast<int>(sal.size()),
                        static_cast<int>(iteraciones), EVP_sha256(), static_cast<int>(r.size()), r.data()) != 1) {
    fallo("PKCS5_PBKDF2_HMAC");
  }
  return r;
}

}  // namespace tarnel

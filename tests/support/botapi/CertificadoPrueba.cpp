/*
 * Makes a P-256 key and an X.509 certificate signed with that same key, then writes both as PEM
 * files. The deleters free the OpenSSL objects even when a step throws, and comprobar turns a
 * failed step into an exception that names it.
 */
#include "support/botapi/CertificadoPrueba.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace tarnel::test {

namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct ExtFree {
  void operator()(X509_EXTENSION* e) const { X509_EXTENSION_free(e); }
};
struct BioFree {
  // Freeing a file BIO also closes its file.
  void operator()(BIO* b) const { BIO_free_all(b); }
};

void comprobar(bool ok, const char* paso) {
  if (!ok) {
    throw std::runtime_error(std::string("OpenSSL: ") + paso);
  }
}

void extension(X509* x, int nid, const char* valor) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is both issuer and subject here because it signs itself.
  X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
  const std::unique_ptr<X509_EXTENSION, ExtFree> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor));
  comprobar(ext != nullptr && X509_add_ext(x, ext.get(), -1) == 1, "extension");
}

}  // namespace

CertificadoPrueba::CertificadoPrueba(const std::filesystem::path& carpeta, const std::string& nombre)
    : certificado_(carpeta / (nombre + ".crt")), clave_(carpeta / (nombre + ".key")) {
  const std::unique_ptr<EVP_PKEY, PkeyFree> clave(EVP_EC_gen("P-256"));
  comprobar(clave != nullptr, "key");
  const std::unique_ptr<X509, X509Free> x(X509_new());
  comprobar(x != nullptr, "x509");
  // X.509 versions count from zero: 2 means v3, which extensions need.
  X509_set_version(x.get(), 2);
  static long serie = 1;
  ASN1_INTEGER_set(X509_get_serialNumber(x.get()), serie++);
  // Valid from an hour ago until a day ahead, in seconds, so a slightly slow clock still accepts
  // it.
  X509_gmtime_adj(X509_getm_notBefore(x.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x.get()), 86400);
  X509_set_pubkey(x.get(), clave.get());
  X509_NAME* sujeto = X509_get_subject_name(x.get());
  const std::string cn = "Tarnel prueba " + nombre;
  X509_NAME_add_entry_by_txt(sujeto, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1,
                             0);
  X509_set_issuer_name(x.get(), sujeto);
  // CA:TRUE lets a client load this same certificate as its CA file.
  extension(x.get(), NID_basic_constraints, "critical,CA:TRUE");
  // Clients that connect by address check it against this entry.
  extension(x.get(), NID_subject_alt_name, "IP:127.0.0.1");
  // Signing comes last because the signature covers the fields and extensions set above.
  comprobar(X509_sign(x.get(), clave.get(), EVP_sha256()) > 0, "sign");

  const std::unique_ptr<BIO, BioFree> crt(BIO_new_file(certificado_.c_str(), "w"));
  comprobar(crt != nullptr && PEM_write_bio_X509(crt.get(), x.get()) == 1, "write certificate");
  const std::unique_ptr<BIO, BioFree> key(BIO_new_file(clave_.c_str(), "w"));
  comprobar(key != nullptr && PEM_write_bio_PrivateKey(key.get(), clave.get(), nullptr, nullptr, 0, nullptr,
                                                       nullptr) == 1,
            "write key");
}

}  // namespace tarnel::test

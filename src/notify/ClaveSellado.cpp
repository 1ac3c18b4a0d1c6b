/*
 * Loads the sealing key from its protected text on disk, or makes one when the installation has
 * none. leer() reports both the key and whether its file exists, and obtener_o_crear() relies on
 * that difference to create a key only when there is no file. Failures come back as text in the
 * result.
 */
#include "notify/ClaveSellado.h"

#include <array>
#include <stdexcept>
#include <system_error>

#include "foundations/folders.h"
#include "foundations/lectura_fichero.h"
#include "foundations/text.h"
#include "notify/ficheros.h"
#include "notify/secure_random.h"

namespace tarnel {

namespace {

constexpr std::size_t TAM_CLAVE = 32;

// Two lowercase digits per byte, high half first: 0xA7 gives a7.
std::string hex(const std::uint8_t* datos, std::size_t n) {
  static constexpr char DIGITOS[] = "0123456789abcdef";
  std::string t;
  for (std::size_t i = 0; i < n; ++i) {
    t.push_back(DIGITOS[datos[i] >> 4]);
    t.push_back(DIGITOS[datos[i] & 0x0F]);
  }
  return t;
}

// Accepts exactly what hex() writes for a key: 64 digits, lowercase only. The pair a7 becomes 10 *
// 16 + 7 = 167; any other length or character gives no key.
std::optional<std::vector<std::uint8_t>> de_hex(std::string_view t) {
  if (t.size() != 2 * TAM_CLAVE) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < t.size(); i += 2) {
    unsigned valor = 0;
    for (std::size_t j = i; j < i + 2; ++j) {
      const char c = t[j];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) {
        return std::nullopt;
      }
      valor = valor * 16 + static_cast<unsigned>(d);
    }
    out.push_back(static_cast<std::uint8_t>(valor));
  }
  return out;
}

}  // namespace

ClaveSellado::ClaveSellado(const std::filesystem::path& carpeta_datos, std::shared_ptr<SecretStore> secretos)
    : ruta_(carpeta_datos / FICHERO_CLAVE_AUDITORIA), secretos_(std::move(secretos)) {}

ClaveSellado::Lectura ClaveSellado::leer() const {
  Lectura l;
  std::optional<std::string> texto;
  try {
    texto = leer_fichero(ruta_);
  } catch (const std::exception& e) {
    // Set even though reading failed: otherwise obtener_o_crear() would take the key as absent and
    // replace it, and seals made with the old one could no longer be checked.
    l.existe = true;
    l.error = "no se pudo leer " + path_text(ruta_) + ": " + e.what();
    return l;
  }
  if (!texto) {
    std::error_code ec;
    l.existe = std::filesystem::exists(ruta_, ec);
    l.error = l.existe ? "no se pudo leer " + path_text(ruta_)
                       : "no hay clave de sellado en " + path_text(ruta_.parent_path());
    return l;
  }
  l.existe = true;
  // Removes the line break added when the file was written.
  const std::string protegido(trim_blanks(*texto));
  if (!secretos_ || !secretos_->reconoce(protegido)) {
    l.error = "la clave de sellado de " + path_text(ruta_) + " está protegida por otro sistema";
    return l;
  }
  // The name is what follows the first colon. Without a colon, npos + 1 wraps to 0 and the whole
  // text is used.
  const std::string nombre = protegido.substr(protegido.find(':') + 1);
  try {
    l.clave = de_hex(secretos_->recuperar(nombre, protegido));
    if (!l.clave) {
      l.error = "la clave de sellado guardada no es válida";
    }
  } catch (const std::exception& e) {
    l.error = e.what();
  }
  return l;
}

ClaveSellado::Lectura ClaveSellado::obtener_o_crear() const {
  Lectura l = leer();
  if (l.clave || l.existe) {
    return l;
  }
  // Drops the message from leer() that there is no key, since one is about to be made.
  l.error.reset();
  if (!secretos_) {
    l.error = "no hay un almacén seguro para la clave de sellado";
    return l;
  }
  try {
    std::array<std::uint8_t, TAM_CLAVE> clave{};
    secure_random_bytes(clave);
    std::array<std::uint8_t, 8> instalacion{};
    secure_random_bytes(instalacion);
    // Unique to this installation, so that two data folders of one user never share an item.
    const std::string nombre = std::string(PREFIJO_SECRETO_AUDITORIA) + hex(instalacion.data(), instalacion.size());
    const std::string protegido = secretos_->proteger(nombre, hex(clave.data(), clave.size()));
    // The secret is stored before the file that refers to it, and the result is filled in only
    // after both steps. If either throws, the caller gets an error and no key, so nothing is
    // sealed with a key that was not saved.
    escribir_fichero(ruta_, protegido + "\n");
    l.clave = std::vector<std::uint8_t>(clave.begin(), clave.end());
    l.existe = true;
    l.nueva = true;
  } catch (const std::exception& e) {
    l.error = e.what();
  }
  return l;
}

}  // namespace tarnel

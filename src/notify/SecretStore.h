#pragma once
// The platform's per-user protection of a stored secret (the bot token).
// "tokenLocal.txt" holds the protected form in place of the token; the form
// starts with a marker that tells it apart from a plain token, which earlier
// installations wrote and which is still read.

#include <memory>
#include <string>
#include <string_view>

namespace tarnel {

// Token field held in the Secret Service; the rest names the bot attribute.
inline constexpr std::string_view MARCA_SECRET_SERVICE = "secret-service:";
// Token field holding a DPAPI blob in base64.
inline constexpr std::string_view MARCA_DPAPI = "dpapi:";

// True when the token field of "tokenLocal.txt" is a protected form of any platform.
bool es_token_protegido(std::string_view campo);

// Secrets are named by the bot ("Tarnel_bot") or, for the broker's password,
// "mqtt:{usuario}@{servidor}", and for the mail server's, "correo:{usuario}@{servidor}";
// the audit trail's sealing key is "auditoria:{installation}".
inline constexpr std::string_view PREFIJO_SECRETO_MQTT = "mqtt:";
inline constexpr std::string_view PREFIJO_SECRETO_CORREO = "correo:";
inline constexpr std::string_view PREFIJO_SECRETO_AUDITORIA = "auditoria:";

// How the keyring's entry and the messages name the secret called `nombre`.
struct TextosSecreto {
  std::string etiqueta;         // the keyring entry's label
  std::string objeto;           // "el token de Telegram"
  std::string objeto_guardado;  // "el token de Telegram guardado"
  std::string ninguno;          // "ningún token guardado para @Tarnel_bot"
  std::string no_valido;        // its protected form in the file is damaged
  std::string sin_dpapi;        // the file's field is not a DPAPI form
};
TextosSecreto textos_secreto(std::string_view nombre);

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Keeps `secreto` for the bot `nombre` and returns the protected form that the
  // file holds instead of it. Throws std::runtime_error (Spanish message, never
  // the secret) when the platform cannot keep it.
  virtual std::string proteger(const std::string& nombre, const std::string& secreto) = 0;
  // The secret behind a protected form written by `proteger`. Throws
  // std::runtime_error when it cannot be recovered.
  virtual std::string recuperar(const std::string& nombre, std::string_view protegido) = 0;
  // True when `campo` is a protected form this store can read.
  virtual bool reconoce(std::string_view campo) const = 0;
};

// The store of this platform: Secret Service on Linux, DPAPI on Windows.
std::shared_ptr<SecretStore> default_secret_store();

}  // namespace tarnel

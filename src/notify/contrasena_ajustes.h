#pragma once
// The password of a settings file ("mqtt.json", "correo.json"): the file's
// key "contrasena" holds the protected form the secret store gave for it,
// never the password itself.

#include <string>

#include "notify/SecretStore.h"
#include "storage/ObjetoAjustes.h"

namespace tarnel {

inline constexpr const char* CLAVE_CONTRASENA = "contrasena";

// The password the file keeps in `secretos` as `nombre`; "" when it keeps
// none. Refused as the file's other settings are when no store can read its
// form; the store's own error when the store has lost it.
std::string leer_contrasena(const ObjetoAjustes& objeto, SecretStore* secretos, const std::string& nombre);

// The form to write in place of `contrasena`; "" for no password. Throws
// std::runtime_error(`sin_almacen`) when there is no store, and the store's
// error when it cannot keep it.
std::string proteger_contrasena(SecretStore* secretos, const std::string& nombre, const std::string& contrasena,
                                const std::string& sin_almacen);

}  // namespace tarnel

/*
 * Recognises protected secrets by their marker and chooses the Spanish wording for a secret from
 * the prefix of its name. Nothing is decrypted or looked up here; the stores and their messages
 * share these texts so that a password is not announced as a bot token.
 */
#include "notify/SecretStore.h"

namespace tarnel {

// Looks at the marker alone: "dpapi:" followed by damaged data still counts as protected, and the
// fault shows up when the secret is recovered.
bool es_token_protegido(std::string_view campo) {
  return campo.starts_with(MARCA_SECRET_SERVICE) || campo.starts_with(MARCA_DPAPI);
}

// The prefix is cut off for display: "mqtt:usuario@servidor" is shown as "usuario@servidor". A
// name without a known prefix is taken for a bot's, so a new kind of secret needs its own branch
// before the last return.
TextosSecreto textos_secreto(std::string_view nombre) {
  const std::string n(nombre);
  if (nombre.starts_with(PREFIJO_SECRETO_MQTT)) {
    const std::string cuenta = n.substr(PREFIJO_SECRETO_MQTT.size());
    return {.etiqueta = "Tarnel: contraseña MQTT de " + cuenta,
            .objeto = "la contraseña MQTT",
            .objeto_guardado = "la contraseña MQTT guardada",
            .ninguno = "ninguna contraseña guardada para " + cuenta,
            .no_valido = "La contraseña protegida de \"mqtt.json\" no es válida.",
            .sin_dpapi = "La contraseña de \"mqtt.json\" no está protegida con DPAPI."};
  }
  if (nombre.starts_with(PREFIJO_SECRETO_CORREO)) {
    const std::string cuenta = n.substr(PREFIJO_SECRETO_CORREO.size());
    return {.etiqueta = "Tarnel: contraseña de correo de " + cuenta,
            .objeto = "la contraseña de correo",
            .objeto_guardado = "la contraseña de correo guardada",
            .ninguno = "ninguna contraseña guardada para " + cuenta,
            .no_valido = "La contraseña protegida de \"correo.json\" no es válida.",
            .sin_dpapi = "La contraseña de \"correo.json\" no está protegida con DPAPI."};
  }
  if (nombre.starts_with(PREFIJO_SECRETO_AUDITORIA)) {
    return {.etiqueta = "Tarnel: clave de sellado del registro de auditoría (" +
                        n.substr(PREFIJO_SECRETO_AUDITORIA.size()) + ")",
            .objeto = "la clave de sellado",
            .objeto_guardado = "la clave de sellado guardada",
            .ninguno = "ninguna clave de sellado guardada con el nombre " + n,
            .no_valido = "La clave protegida de \"clave_auditoria.txt\" no es válida.",
            .sin_dpapi = "La clave de \"clave_auditoria.txt\" no está protegida con DPAPI."};
  }
  return {.etiqueta = "Tarnel: token del bot de Telegram @" + n,
          .objeto = "el token de Telegram",
          .objeto_guardado = "el token de Telegram guardado",
          .ninguno = "ningún token guardado para @" + n,
          .no_valido = "El token protegido de \"tokenLocal.txt\" no es válido.",
          .sin_dpapi = "El token de \"tokenLocal.txt\" no está protegido con DPAPI."};
}

}  // namespace tarnel

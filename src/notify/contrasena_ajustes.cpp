/*
 * Moves a password between memory and a settings file, which holds just the form the secret store
 * made of it.
 */
#include "notify/contrasena_ajustes.h"

#include <stdexcept>

namespace tarnel {

std::string leer_contrasena(const ObjetoAjustes& objeto, SecretStore* secretos, const std::string& nombre) {
  std::string protegida;
  objeto.texto(CLAVE_CONTRASENA, protegida);
  if (protegida.empty()) {
    return {};
  }
  // No store and a form the store does not know end alike; rechazar has to throw, since the return
  // below dereferences the pointer.
  if (secretos == nullptr || !secretos->reconoce(protegida)) {
    objeto.rechazar("la contraseña no está en el almacén de secretos");
  }
  return secretos->recuperar(nombre, protegida);
}

std::string proteger_contrasena(SecretStore* secretos, const std::string& nombre, const std::string& contrasena,
                                const std::string& sin_almacen) {
  // Tested before the store, so settings without a password can be saved where there is no store.
  if (contrasena.empty()) {
    return {};
  }
  if (secretos == nullptr) {
    throw std::runtime_error(sin_almacen);
  }
  return secretos->proteger(nombre, contrasena);
}

}  // namespace tarnel

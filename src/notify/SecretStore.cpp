#include "notify/SecretStore.h"

namespace tarnel {

bool es_token_protegido(std::string_view campo) {
  return campo.starts_with(MARCA_SECRET_SERVICE) || campo.starts_with(MARCA_DPAPI);
}

}  // namespace tarnel

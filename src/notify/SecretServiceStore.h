#pragma once
// Bot tokens kept in the freedesktop Secret Service (gnome-keyring, KWallet)
// through libsecret. The file keeps "secret-service:{bot}", the item's bot
// attribute under the schema "es.tarnel.BotToken". Each call opens a proxy of
// its own, so nothing outlives it and the service's bus name is looked up anew
// (libsecret reads SECRET_SERVICE_BUS_NAME there; tests point it at a name
// nobody owns to see how storing fails without a service).

#include <string>
#include <string_view>

#include "notify/SecretStore.h"

namespace tarnel {

class SecretServiceStore final : public SecretStore {
 public:
  std::string proteger(const std::string& nombre, const std::string& secreto) override;
  std::string recuperar(const std::string& nombre, std::string_view protegido) override;
  bool reconoce(std::string_view campo) const override;
};

}  // namespace tarnel

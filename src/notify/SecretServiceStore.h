#pragma once
// Bot tokens kept in the freedesktop Secret Service (gnome-keyring, KWallet)
// through libsecret. The file keeps "secret-service:{bot}", the item's bot
// attribute under the schema "es.tarnel.BotToken".

#include <optional>
#include <string>
#include <string_view>

#include "notify/SecretStore.h"

namespace tarnel {

class SecretServiceStore final : public SecretStore {
 public:
  // `nombre_bus`: the D-Bus name of the service; absent means the standard one.
  // Tests name a bus that nobody owns to see how storing fails without a service.
  explicit SecretServiceStore(std::optional<std::string> nombre_bus = std::nullopt);

  std::string proteger(const std::string& nombre, const std::string& secreto) override;
  std::string recuperar(const std::string& nombre, std::string_view protegido) override;
  bool reconoce(std::string_view campo) const override;

 private:
  std::optional<std::string> nombre_bus_;
};

}  // namespace tarnel

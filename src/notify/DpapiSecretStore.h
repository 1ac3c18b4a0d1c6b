#pragma once
// Bot tokens protected with DPAPI for the current Windows user: the file keeps
// "dpapi:" followed by the base64 of the CryptProtectData blob. Win32 only.

#include <string>
#include <string_view>

#include "notify/SecretStore.h"

namespace tarnel {

class DpapiSecretStore final : public SecretStore {
 public:
  std::string proteger(const std::string& nombre, const std::string& secreto) override;
  std::string recuperar(const std::string& nombre, std::string_view protegido) override;
  bool reconoce(std::string_view campo) const override;
};

}  // namespace tarnel

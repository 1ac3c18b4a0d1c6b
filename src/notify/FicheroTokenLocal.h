#pragma once
// "tokenLocal.txt": the installation's bot. One line, the bot name, one blank
// and the token field. The token field written here is the protected form of
// the platform's secret store; a plain token, as earlier installations wrote
// it, is still read.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "notify/SecretStore.h"
#include "notify/Token.h"

namespace tarnel {

class FicheroTokenLocal {
 public:
  FicheroTokenLocal(std::filesystem::path ruta, std::shared_ptr<SecretStore> secretos);

  bool existe() const;
  // The bot, or nothing for an absent or empty file or a first line with a
  // single field. Throws std::runtime_error when the line holds a protected
  // token that cannot be recovered.
  std::optional<Token> leer() const;
  // Like leer, and a token found in clear is then stored protected and the
  // file rewritten without it. A failure to protect it is reported, not
  // thrown: the bot in clear stays usable without a working secret store.
  struct Lectura {
    std::optional<Token> bot;
    bool estaba_en_claro = false;
    std::optional<std::string> error_al_proteger;
  };
  Lectura leer_y_proteger() const;
  // Protects the token, then replaces the file. Throws std::invalid_argument
  // for a bot name the file cannot hold, std::runtime_error when the token
  // cannot be protected or the file written; the file is then unchanged.
  void escribir(const Token& bot) const;

  const std::filesystem::path& ruta() const { return ruta_; }

 private:
  // The bot and whether its token was in clear.
  std::pair<std::optional<Token>, bool> leer_campo() const;

  std::filesystem::path ruta_;
  std::shared_ptr<SecretStore> secretos_;
};

}  // namespace tarnel

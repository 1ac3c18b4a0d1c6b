#pragma once
// What a TelegramClient test needs: data and resource folders, a Bot API on
// loopback TLS that the client trusts, the real Secret Service of the test's
// private session, a manual clock, a device list and the captured log.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/botapi/BotApiFalsa.h"
#include "RegistroLog.h"
#include "model/Dispositivo.h"
#include "audit/RegistroAuditoria.h"
#include "notify/TelegramClient.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

namespace tarnel::test {

inline const std::string TOKEN_A = "111111111:AAHsecretoDelBotA_0123456789";
inline const std::string TOKEN_B = "222222222:BBHsecretoDelBotB-9876543210";
inline const std::string BOT_A = "MiBot_bot";
inline const std::string BOT_B = "OtroBot_bot";

class EntornoTelegram {
 public:
  EntornoTelegram();

  TelegramClient::Opciones opciones();
  std::unique_ptr<TelegramClient> cliente();

  // "tokenLocal.txt" in the plain form of earlier installations.
  void token_local_plano(const std::string& nombre, const std::string& token) const;
  void registrados(const std::string& json) const;
  std::filesystem::path fichero(const std::string& nombre) const { return datos / nombre; }
  std::shared_ptr<Dispositivo> dispositivo(const std::string& nombre);

  TempDir dir;
  std::filesystem::path datos;
  std::filesystem::path recursos;
  BotApiFalsa api;
  std::shared_ptr<ManualClock> reloj = std::make_shared<ManualClock>();
  RegistroLog log;
  std::recursive_mutex cerrojo;
  std::vector<std::shared_ptr<Dispositivo>> dispositivos;
  // The clients made from now on add these lines to "/estado".
  std::function<std::vector<std::string>(const Mac&)> lineas_estado;
  // Where the clients note bots and chats, on a database of their own.
  std::shared_ptr<RegistroAuditoria> auditoria;
  // The entries noted so far: action and detail.
  std::vector<std::string> anotadas() const;
  // What the clients made from now on do with "/reconocer", "/pendientes" and the button.
  ReconocimientosBot reconocimientos;
};

}  // namespace tarnel::test

#pragma once
// The engine as the application wires it, on a real SerialConnection to a
// pseudo-terminal: a store on a SQLite file, a Telegram client without a bot
// (its acknowledgements reaching the engine's alarms),
// the inactivity watchdog, and a clock that runs only by its sleeps and by
// `esperar`. The scan is driven by hand, so no ping or watchdog runs unasked.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "MotorEnMemoria.h"
#include "SimulatedLogger.h"
#include "link/link_test_support.h"
#include "notify/DifusorAvisos.h"
#include "notify/InactivityMonitor.h"
#include "notify/TelegramClient.h"
#include "audit/RegistroAuditoria.h"
#include "storage/MapaStore.h"
#include "support/TempDir.h"
#include "sync/SerialManager.h"

namespace tarnel::test {

class SistemaPty {
 public:
  // With a bot, the alarms go to its one subscriber through the loopback Bot API.
  explicit SistemaPty(std::optional<BotPrueba> bot = std::nullopt);
  ~SistemaPty();

  // A new run on the same folder, as after closing and starting the program:
  // the engine, the Telegram client and the store made again (the store from
  // its file), connected to the same port.
  void reiniciar();

  // Lets the port settle and finds the receiver on it, as the scan thread would.
  void conectar(const std::string& puerto);
  // One watchdog step after `segundos` of silence.
  void esperar(double segundos);
  bool llega(const std::string& linea) const;
  bool llega_prefijo(const std::string& prefijo) const;
  // Every record of the logger's flash, read back from the database by a new store.
  void comprobar_base_de_datos(const sim::SimulatedLogger& logger, const std::string& nombre) const;
  std::shared_ptr<Dispositivo> dispositivo(const Mac& mac) const;

  TempDir dir;
  Lines logs;
  std::shared_ptr<ScaledClock> reloj = std::make_shared<ScaledClock>();
  std::unique_ptr<MapaStore> store;
  std::unique_ptr<TelegramClient> telegram;
  std::unique_ptr<DifusorAvisos> avisos;
  std::unique_ptr<InactivityMonitor> inactividad;
  std::unique_ptr<SerialManager> manager;
  // The audit trail the engine notes pairings, clock sets and erases in.
  std::shared_ptr<RegistroAuditoria> registro;

 private:
  void montar();
  void desmontar();

  std::optional<BotPrueba> bot_;
  mutable std::mutex mutex_;
  std::vector<PortInfo> puertos_;
};

}  // namespace tarnel::test

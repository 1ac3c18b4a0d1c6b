#pragma once
// The synchronisation engine over a receiver in memory, for tests that drive
// it packet by packet on the test thread: a real store on a SQLite file, a
// Telegram client without a bot, the inactivity watchdog, a manual clock, and
// the packets the engine sends to loggers collected as they are written.

#include <memory>
#include <string>
#include <vector>

#include "MemoryReceiver.h"
#include "foundations/Mac.h"
#include "foundations/constants.h"
#include "link/link_test_support.h"
#include "notify/DifusorAvisos.h"
#include "notify/InactivityMonitor.h"
#include "notify/TelegramClient.h"
#include "storage/MapaStore.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "sync/SerialManager.h"

namespace tarnel::test {

inline const Mac MAC_A = Mac::from_decimal_string("250317000001");
inline const Mac MAC_B = Mac::from_decimal_string("250317000002");

// A logger packet as a logger builds it: command, identifier, temperature,
// humidity when `humedad` is given, data area, checksum.
Bytes paquete_registrador(int comando, const Mac& mac, ByteView datos = {}, std::int64_t temperatura = 2816,
                          std::optional<std::int64_t> humedad = std::nullopt);
// Sample records: temperature (and humidity) raw values and a 2025 time each.
Bytes registros_temperatura(std::int64_t desde, std::int64_t cuantos);
Bytes registros_temp_hum(std::int64_t desde, std::int64_t cuantos);
// The data areas of a fast batch: a fragment of records of `tam` bytes, and the batch end.
Bytes fragmento(int id, int indice, const Bytes& registros, int tam = TAM_BQ_MEM_TEMPERATURA);
Bytes fin_lote(int id, std::int64_t inicio, int paquetes, std::int64_t muestras, std::uint32_t crc);
std::uint32_t crc_de(const Bytes& b);

// A bot for the Telegram client: the Bot API's address and certificate, and
// the chat subscribed to its notices.
struct BotPrueba {
  std::string base;
  std::filesystem::path ca;
  std::int64_t chat = 55;
};

// Points the Telegram client at the test's bot: its token file in the plain
// form earlier installations wrote (no secret store needed) and one subscriber,
// in `opciones.carpeta_datos`, which must be set.
void preparar_bot(TelegramClient::Opciones& opciones, const BotPrueba& bot);

class MotorEnMemoria {
 public:
  // The database in `carpeta_bd` when given (a small tmpfs), else in `dir`.
  explicit MotorEnMemoria(std::optional<BotPrueba> bot = std::nullopt,
                          std::optional<std::filesystem::path> carpeta_bd = std::nullopt);
  ~MotorEnMemoria();

  // A connection on the memory receiver, made current.
  void conectar();
  // A stored logger with `registros` records announced (data pointer) and the given type and mark.
  std::shared_ptr<Dispositivo> registrar(const Mac& mac, std::int64_t puntero, bool temp_hum = false,
                                         std::int64_t reservado = 0);
  void recibir(const Bytes& paquete) { manager->process_packet(paquete); }
  // The packets written to loggers since the last call.
  std::vector<Bytes> enviados() { return receptor.take_packets(); }
  // Configuration + ACK for a stored logger: the session is reserved and the
  // first data request sent (and collected, then dropped from `enviados`).
  Bytes iniciar_descarga(const Mac& mac, bool temp_hum = false);
  std::unique_ptr<MapaStore> recargar_store() const;
  // What the outbox holds that is due, delivered now.
  void entregar() { avisos.entregar_pendientes(); }

  TempDir dir;
  Lines logs;
  std::shared_ptr<ManualClock> reloj = std::make_shared<ManualClock>(1000.0, 1742216400);
  sim::MemoryReceiver receptor;
  std::unique_ptr<MapaStore> store;
  std::unique_ptr<TelegramClient> telegram;
  // Its delivery threads are not started: `entregar` delivers on the test's thread.
  DifusorAvisos avisos{[this](const std::string& linea) { logs.add(linea); }, reloj};
  std::unique_ptr<InactivityMonitor> inactividad;
  std::unique_ptr<SerialManager> manager;
};

// The configuration packet a logger would send for `configuracion`.
Bytes paquete_configuracion_de(int comando, const Configuracion& configuracion, std::int64_t temperatura = 2816,
                               std::optional<std::int64_t> humedad = std::nullopt);

}  // namespace tarnel::test

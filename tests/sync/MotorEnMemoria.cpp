/*
 * Builds the packets a logger would send and wires the real engine around a receiver in memory. A
 * test calls conectar, stores a logger with registrar, then feeds packets through recibir or
 * iniciar_descarga and reads the engine's answers with enviados. The packet builders nest: records
 * go into fragmento, and its result is the data area for paquete_registrador. Store, Telegram
 * client, monitor and manager are created in order of dependence and share one manual clock where
 * they take one, so a test moves time for all of them together.
 */
#include "MotorEnMemoria.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>

#include "foundations/constants.h"

namespace tarnel::test {

Bytes paquete_registrador(int comando, const Mac& mac, ByteView datos, std::int64_t temperatura,
                          std::optional<std::int64_t> humedad) {
  Bytes p;
  // 12 is command 1, identifier 6, temperature 2, humidity 2 and checksum 1; without humidity the
  // packet is two bytes shorter.
  p.reserve(12 + datos.size());
  p.push_back(static_cast<std::uint8_t>(comando));
  p.insert(p.end(), mac.data().begin(), mac.data().end());
  append_word(p, temperatura);
  if (humedad) {
    append_word(p, *humedad);
  }
  p.insert(p.end(), datos.begin(), datos.end());
  // The checksum covers all the bytes before it, so it has to be computed last.
  p.push_back(xor_checksum(p));
  return p;
}

// Values follow from the position: desde 0 and cuantos 2 give raw 2000 at 1742216400 and 2001 at
// 1742216460. Batches that overlap therefore carry identical records for the same positions.
Bytes registros_temperatura(std::int64_t desde, std::int64_t cuantos) {
  Bytes r;
  for (std::int64_t i = desde; i < desde + cuantos; ++i) {
    append_word(r, 2000 + i);
    append_dword(r, 1742216400 + i * 60);
  }
  return r;
}

Bytes registros_temp_hum(std::int64_t desde, std::int64_t cuantos) {
  Bytes r;
  for (std::int64_t i = desde; i < desde + cuantos; ++i) {
    append_word(r, 2000 + i);
    append_word(r, 4000 + i);
    append_dword(r, 1742216400 + i * 60);
  }
  return r;
}

Bytes fragmento(int id, int indice, const Bytes& registros, int tam) {
  Bytes d;
  d.reserve(3 + registros.size());
  d.push_back(static_cast<std::uint8_t>(id));
  d.push_back(static_cast<std::uint8_t>(indice));
  // The record count, from whole records of tam bytes: 12 bytes with a tam of 6 give 2. Records
  // with humidity are longer and need their own tam. The count travels in one byte, so it must
  // stay below 256.
  d.push_back(static_cast<std::uint8_t>(registros.size() / static_cast<std::size_t>(tam)));
  d.insert(d.end(), registros.begin(), registros.end());
  return d;
}

Bytes fin_lote(int id, std::int64_t inicio, int paquetes, std::int64_t muestras, std::uint32_t crc) {
  Bytes d;
  d.reserve(TAM_FIN_LOTE_RAPIDO);
  d.push_back(static_cast<std::uint8_t>(id));
  append_dword(d, inicio);
  d.push_back(static_cast<std::uint8_t>(paquetes));
  append_word(d, muestras);
  append_dword(d, crc);
  return d;
}

std::uint32_t crc_de(const Bytes& b) {
  // The inner call yields zlib's starting value; an empty input gives 0.
  return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), b.data(), static_cast<uInt>(b.size())));
}

Bytes paquete_configuracion_de(int comando, const Configuracion& configuracion, std::int64_t temperatura,
                               std::optional<std::int64_t> humedad) {
  return paquete_registrador(comando, configuracion.mac, configuracion.get_bytes(), temperatura, humedad);
}

void preparar_bot(TelegramClient::Opciones& opciones, const BotPrueba& bot) {
  // value() throws when the folder is not set. The folder must also exist, as the streams do not
  // create it.
  const std::filesystem::path carpeta = opciones.carpeta_datos.value();
  std::ofstream(carpeta / "tokenLocal.txt", std::ios::binary) << "PruebaBot_bot 111111111:AAHprueba\n";
  std::ofstream(carpeta / "listaRegistrados_python.json", std::ios::binary) << "[" << bot.chat << "]";
  opciones.base_api = bot.base;
  opciones.ca_file = bot.ca;
}

MotorEnMemoria::MotorEnMemoria(std::optional<BotPrueba> bot, std::optional<std::filesystem::path> carpeta_bd) {
  // carpeta_bd moves just the store's database; the outbox opened below stays in dir. Without it
  // both use the same file.
  store = std::make_unique<MapaStore>(carpeta_bd.value_or(dir.path()) / "tarnel.db");
  store->cargar();
  std::filesystem::create_directories(dir / "datos");
  TelegramClient::Opciones opciones;
  opciones.carpeta_datos = dir / "datos";
  // The bot's files and options must be in place before the client is constructed from them.
  if (bot) {
    preparar_bot(opciones, *bot);
  }
  opciones.carpeta_recursos = dir / "recursos";
  opciones.reloj = reloj;
  opciones.bloquear_dispositivos = [this] { return store->bloquear(); };
  const LogFn log = [this](const std::string& linea) { logs.add(linea); };
  telegram = std::make_unique<TelegramClient>([this] { return store->values(); }, log, opciones);
  avisos.anadir_canal(telegram->canal_avisos());
  avisos.abrir(dir / "tarnel.db");
  inactividad = std::make_unique<InactivityMonitor>(*store, avisos, log, reloj);
  // The port list is empty rather than absent, so the engine is told of no serial ports and the
  // memory receiver is its link.
  manager = std::make_unique<SerialManager>(
      *store, *telegram, avisos, *inactividad, log, [] {}, [](bool) {},
      [] { return std::optional<std::vector<PortInfo>>(std::vector<PortInfo>{}); }, reloj);
}

MotorEnMemoria::~MotorEnMemoria() {
  // The manager goes first because it was given references to the monitor and the client; the
  // store and avisos are members that outlive this body.
  manager.reset();
  inactividad.reset();
  telegram.reset();
}

void MotorEnMemoria::conectar() {
  const auto conexion = SerialConnection::create(manager->receptor(), "memoria", "btd", {}, receptor.opener());
  ASSERT_TRUE(conexion->open(true));
  manager->receptor()._accept(conexion);
  ASSERT_EQ(manager->conn(), conexion);
}

std::shared_ptr<Dispositivo> MotorEnMemoria::registrar(const Mac& mac, std::int64_t puntero, bool temp_hum,
                                                       std::int64_t reservado) {
  auto d = std::make_shared<Dispositivo>();
  d->configuracion.mac = mac;
  d->configuracion.tipo_dispositivo = temp_hum ? TIPO_DISPOSITIVO_TEMP_HUM : TIPO_DISPOSITIVO_TEMPERATURA;
  d->configuracion.reservado = reservado;
  d->configuracion.puntero_flash_ext_dato = puntero;
  d->configuracion.set_nombre("Sala");
  store->put(mac, d);
  return d;
}

Bytes MotorEnMemoria::iniciar_descarga(const Mac& mac, bool temp_hum) {
  Configuracion c;
  {
    // The lock covers just the copy and is released before the packets are processed. The logger
    // must have been stored with registrar, since the result of obtener is dereferenced.
    const auto lock = store->bloquear();
    c = store->obtener(mac)->configuracion;
  }
  const std::optional<std::int64_t> humedad = temp_hum ? std::optional<std::int64_t>(4567) : std::nullopt;
  recibir(paquete_configuracion_de(ENVIAR_CONFIG, c, 2816, humedad));
  recibir(paquete_registrador(CMD_ACK, mac, {}, 2816, humedad));
  // This takes everything written so far, so earlier packets must have been collected with
  // enviados or the count of 2 fails. With no packets the result is empty.
  auto paquetes = enviados();
  EXPECT_EQ(paquetes.size(), 2U) << "time set and the first request";
  return paquetes.empty() ? Bytes{} : paquetes.back();
}

std::unique_ptr<MapaStore> MotorEnMemoria::recargar_store() const {
  // A second store loaded from the same file shows what was really written to disk, not what the
  // live store holds in memory.
  auto s = std::make_unique<MapaStore>(store->ruta_bd());
  s->cargar();
  return s;
}

}  // namespace tarnel::test

// Arbitrary logger packets into SerialManager::process_packet, from a session
// in each of its states (free, waiting for an ACK, pages V1 and V2, a fast
// batch with fragments accepted, a temperature-and-humidity logger), with
// watchdog steps in between. Whatever comes, nothing may crash, and no sample
// may be stored outside the request being answered: a page only from the
// requested position up to the logger's data pointer, a batch only from the
// requested position up to the end of the download, and only for the logger
// that holds the session.
//
// Input: one byte choosing the starting state, then operations:
//   op % 4 == 0: a raw packet (one length byte, then the bytes as they come)
//   op % 4 == 1: a packet built right (command, logger and data chosen by the
//                input; identifier, measurement and checksum filled in)
//   op % 4 == 2: op / 4 seconds pass, then one watchdog step
//   op % 4 == 3: a whole fast batch for the pending request, records from the
//                input, one field spoilt when the input says so

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "MemoryReceiver.h"
#include "foundations/constants.h"
#include "link/SerialConnection.h"
#include "notify/DifusorAvisos.h"
#include "notify/InactivityMonitor.h"
#include "notify/TelegramClient.h"
#include "storage/MapaStore.h"
#include "support/ManualClock.h"
#include "sync/SerialManager.h"

namespace {

using namespace tarnel;

void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

const Mac MAC_V1 = Mac::from_decimal_string("250317000001");      // temperature, V1, 20 of 300 held
const Mac MAC_V2 = Mac::from_decimal_string("250317000002");      // temperature, V2
const Mac MAC_RAPIDO = Mac::from_decimal_string("250317000003");  // temperature, 2000 records
const Mac MAC_TH = Mac::from_decimal_string("250317000004");      // temperature and humidity
const Mac MAC_NUEVO = Mac::from_decimal_string("250317000009");   // not paired
const Mac MAC_RARO = Mac({200, 3, 17, 0, 0, 1});                  // cannot be stored

class Lector {
 public:
  Lector(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool vacio() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  Bytes bytes(std::size_t n) {
    Bytes out;
    while (n-- > 0 && !vacio()) {
      out.push_back(byte());
    }
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// What does not change between inputs: the folders, the store, Telegram without a bot.
struct Entorno {
  Entorno() {
    // tmpfs when there is one: the store syncs its file at every operation.
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string plantilla = (base / "tarnel-fuzz-sync-XXXXXX").string();
    check(mkdtemp(plantilla.data()) != nullptr);
    carpeta = plantilla;
    store = std::make_unique<MapaStore>(carpeta / "tarnel.db");
    store->cargar();
    TelegramClient::Opciones opciones;
    opciones.carpeta_datos = carpeta;
    opciones.carpeta_recursos = carpeta;
    opciones.bloquear_dispositivos = [this] { return store->bloquear(); };
    telegram =
        std::make_unique<TelegramClient>([this] { return store->values(); }, [](const std::string&) {}, opciones);
    avisos.anadir_canal(telegram->canal_avisos());
    inactividad = std::make_unique<InactivityMonitor>(
        *store, avisos, [](const std::string&) {}, reloj);
  }

  std::filesystem::path carpeta;
  std::shared_ptr<test::ManualClock> reloj = std::make_shared<test::ManualClock>();
  sim::MemoryReceiver receptor;
  std::unique_ptr<MapaStore> store;
  std::unique_ptr<TelegramClient> telegram;
  DifusorAvisos avisos;
  std::unique_ptr<InactivityMonitor> inactividad;
};

Entorno& entorno() {
  static Entorno* e = new Entorno();  // never destroyed: libFuzzer may exit from any thread
  return *e;
}

Bytes registro(std::int64_t posicion, bool humedad) {
  Bytes r;
  append_word(r, 2000 + posicion);
  if (humedad) {
    append_word(r, 4000 + posicion);
  }
  append_dword(r, 1742216400 + posicion * 60);
  return r;
}

void poner(MapaStore& store, const Mac& mac, std::int64_t puntero, std::int64_t tipo, std::int64_t reservado,
           std::int64_t tenidas) {
  auto d = std::make_shared<Dispositivo>();
  d->configuracion.mac = mac;
  d->configuracion.puntero_flash_ext_dato = puntero;
  d->configuracion.tipo_dispositivo = tipo;
  d->configuracion.reservado = reservado;
  for (std::int64_t p = 0; p < tenidas; ++p) {
    d->datos_tree.agregar_dato(
        DatoT::from_bytes(registro(p, tipo == TIPO_DISPOSITIVO_TEMP_HUM), tipo == TIPO_DISPOSITIVO_TEMP_HUM), p);
  }
  store.put(mac, d);
}

Bytes paquete(int comando, const Mac& mac, ByteView datos, bool humedad) {
  Bytes p;
  p.reserve(12 + datos.size());
  p.push_back(static_cast<std::uint8_t>(comando));
  p.insert(p.end(), mac.data().begin(), mac.data().end());
  append_word(p, 2816);
  if (humedad) {
    append_word(p, 4567);
  }
  p.insert(p.end(), datos.begin(), datos.end());
  p.push_back(xor_checksum(p));
  return p;
}

// Every sample of every stored device, by logger: position -> raw values.
using Muestras = std::map<std::int64_t, std::tuple<std::int32_t, std::int32_t, std::int64_t>>;

struct Foto {
  std::map<std::uint64_t, Muestras> arboles;
  std::map<std::uint64_t, std::int64_t> punteros;
  std::optional<Mac> titular;
  std::int64_t ptr = -1;
  std::int64_t final = 0;
};

Foto fotografiar(MapaStore& store, const SerialManager& manager) {
  Foto f;
  const auto s = manager.sesion();
  f.titular = s.mac_sincronizando;
  f.ptr = s.ptr_dato_solicitado;
  f.final = manager.obtener_progreso_sincronizacion().total;
  const auto lock = store.bloquear();
  for (const auto& d : store.values()) {
    Muestras& m = f.arboles[d->get_mac().to_long()];
    d->datos_tree.tree().for_each([&m](std::int64_t p, const DatoT& dato) {
      m.emplace(p, std::make_tuple(dato.temperatura, dato.humedad, dato.timestamp));
      return true;
    });
    f.punteros[d->get_mac().to_long()] = d->configuracion.puntero_flash_ext_dato;
  }
  return f;
}

// A sample that appeared or changed must answer the request pending before the packet.
void comprobar(const Foto& antes, const Foto& despues, int comando) {
  for (const auto& [mac, muestras] : despues.arboles) {
    const auto previo = antes.arboles.find(mac);
    for (const auto& [posicion, valores] : muestras) {
      if (previo != antes.arboles.end()) {
        const auto it = previo->second.find(posicion);
        if (it != previo->second.end() && it->second == valores) {
          continue;
        }
      }
      check(comando == ENVIAR_DATOS || comando == ENVIAR_FIN_DATOS_RAPIDO);
      check(antes.titular && antes.titular->to_long() == mac);
      check(antes.ptr >= 0 && posicion >= antes.ptr);
      const std::int64_t limite = comando == ENVIAR_DATOS ? antes.punteros.at(mac) : antes.final;
      check(posicion < limite);
    }
  }
}

void recibir(MapaStore& store, SerialManager& manager, const Bytes& p) {
  const Foto antes = fotografiar(store, manager);
  manager.process_packet(p);
  comprobar(antes, fotografiar(store, manager), p.empty() ? -1 : p[0]);
}

Bytes configuracion_de(MapaStore& store, const Mac& mac) {
  const auto lock = store.bloquear();
  const auto d = store.obtener(mac);
  return paquete(ENVIAR_CONFIG, mac, d->configuracion.get_bytes(), d->configuracion.es_dispositivo_temp_hum());
}

void lote(MapaStore& store, SerialManager& manager, Lector& r, bool humedad) {
  const auto s = manager.sesion();
  if (!s.mac_sincronizando) {
    return;
  }
  const int bloque = humedad ? TAM_BQ_MEM_TEMP_HUM : TAM_BQ_MEM_TEMPERATURA;
  const int fragmentos = 1 + r.byte() % 6;
  const std::uint8_t estropear = r.byte();
  Bytes todas;
  std::int64_t total = 0;
  for (int i = 0; i < fragmentos; ++i) {
    const int c = 1 + r.byte() % 45;
    Bytes datos = {static_cast<std::uint8_t>(s.identificador_lote_actual), static_cast<std::uint8_t>(i),
                   static_cast<std::uint8_t>(c)};
    Bytes muestras = r.bytes(static_cast<std::size_t>(c * bloque));
    muestras.resize(static_cast<std::size_t>(c * bloque), 0x5A);
    datos.insert(datos.end(), muestras.begin(), muestras.end());
    todas.insert(todas.end(), muestras.begin(), muestras.end());
    total += c;
    recibir(store, manager, paquete(ENVIAR_DATOS_RAPIDO, *s.mac_sincronizando, datos, humedad));
  }
  std::uint32_t crc =
      static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), todas.data(), static_cast<uInt>(todas.size())));
  std::int64_t inicio = s.ptr_dato_solicitado;
  switch (estropear % 8) {
    case 1:
      crc ^= 1U;
      break;
    case 2:
      inicio += 1;
      break;
    case 3:
      total += 1;
      break;
    case 4:
      inicio = 0x7FFFFFF0;
      break;
    default:
      break;
  }
  Bytes fin = {static_cast<std::uint8_t>(s.identificador_lote_actual)};
  append_dword(fin, inicio);
  fin.push_back(static_cast<std::uint8_t>(fragmentos));
  append_word(fin, total);
  append_dword(fin, crc);
  recibir(store, manager, paquete(ENVIAR_FIN_DATOS_RAPIDO, *s.mac_sincronizando, fin, humedad));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Entorno& e = entorno();
  MapaStore& store = *e.store;
  for (const auto& d : store.values()) {
    store.remove(d->get_mac());
  }
  poner(store, MAC_V1, 300, TIPO_DISPOSITIVO_TEMPERATURA, 0, 20);
  poner(store, MAC_V2, 300, TIPO_DISPOSITIVO_TEMPERATURA, VERSION_PROTOCOLO_V2, 0);
  poner(store, MAC_RAPIDO, 2000, TIPO_DISPOSITIVO_TEMPERATURA, 0, 0);
  poner(store, MAC_TH, 1000, TIPO_DISPOSITIVO_TEMP_HUM, 0, 0);

  auto manager = std::make_unique<SerialManager>(
      store, *e.telegram, e.avisos, *e.inactividad, [](const std::string&) {}, [] {}, [](bool) {},
      [] { return std::optional<std::vector<PortInfo>>(); }, e.reloj);
  const auto conexion = SerialConnection::create(manager->receptor(), "memoria", "btd", {}, e.receptor.opener());
  check(conexion->open(true));
  manager->receptor()._accept(conexion);

  Lector r(data, size);
  const Mac macs[] = {MAC_V1, MAC_V2, MAC_RAPIDO, MAC_TH, MAC_NUEVO, MAC_RARO};
  const auto ack = [&](const Mac& mac) { recibir(store, *manager, paquete(CMD_ACK, mac, {}, mac == MAC_TH)); };
  switch (r.byte() % 6) {
    case 0:
      break;  // free
    case 1:
      recibir(store, *manager, configuracion_de(store, MAC_V1));  // waiting for the ACK
      break;
    case 2:
      recibir(store, *manager, configuracion_de(store, MAC_V1));
      ack(MAC_V1);  // pages V1 from 20
      break;
    case 3:
      recibir(store, *manager, configuracion_de(store, MAC_V2));
      ack(MAC_V2);  // pages V2 from 0
      break;
    case 4: {
      recibir(store, *manager, configuracion_de(store, MAC_RAPIDO));
      ack(MAC_RAPIDO);  // a fast batch, with some fragments in already
      const int aceptados = r.byte() % 4;
      for (int i = 0; i < aceptados; ++i) {
        Bytes datos = {static_cast<std::uint8_t>(manager->sesion().identificador_lote_actual),
                       static_cast<std::uint8_t>(i), 39};
        for (int k = 0; k < 39; ++k) {
          const Bytes rec = registro(i * 39 + k, false);
          datos.insert(datos.end(), rec.begin(), rec.end());
        }
        recibir(store, *manager, paquete(ENVIAR_DATOS_RAPIDO, MAC_RAPIDO, datos, false));
      }
      break;
    }
    default:
      recibir(store, *manager, configuracion_de(store, MAC_TH));
      ack(MAC_TH);  // a fast batch of a temperature-and-humidity logger
      break;
  }

  static constexpr int COMANDOS[] = {
      CMD_ACK, ENVIAR_CONFIG_VINCULAR, ENVIAR_CONFIG, ENVIAR_DATOS, ENVIAR_DATOS_RAPIDO, ENVIAR_FIN_DATOS_RAPIDO, 0x55};
  while (!r.vacio()) {
    const std::uint8_t op = r.byte();
    switch (op % 4) {
      case 0:
        recibir(store, *manager, r.bytes(r.byte()));
        break;
      case 1: {
        const std::uint8_t elegir = r.byte();
        const int comando = COMANDOS[elegir % 7];
        const Mac& mac = macs[(elegir / 7) % 6];
        const bool humedad = (mac == MAC_TH) != ((elegir & 0x80) != 0);
        recibir(store, *manager, paquete(comando, mac, r.bytes(r.byte()), humedad));
        break;
      }
      case 2: {
        const Foto antes = fotografiar(store, *manager);
        e.reloj->advance(op / 4);
        manager->_vigilar_sincronizacion();
        comprobar(antes, fotografiar(store, *manager), -1);
        break;
      }
      default: {
        const auto titular = manager->sesion().mac_sincronizando;
        lote(store, *manager, r, titular == MAC_TH);
        break;
      }
    }
    if (!manager->conn()) {
      // A restarted connection: the scan would find the receiver again.
      const auto otra = SerialConnection::create(manager->receptor(), "memoria", "btd", {}, e.receptor.opener());
      check(otra->open(true));
      manager->receptor()._accept(otra);
    }
    (void)e.receptor.take_packets();
  }
  manager.reset();
  (void)e.receptor.take_packets();
  return 0;
}

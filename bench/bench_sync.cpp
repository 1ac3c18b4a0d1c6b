// The synchronisation engine through process_packet: whole fast-batch
// downloads (fragments, batch ends, CRC-32, tree and SQLite writes with the
// database on tmpfs) on a connection to a receiver in memory, on one thread.
// The logger's answers are prepared before the clock runs, so the figure is
// the engine's own. Target: at least 100,000 samples/s.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "MemoryReceiver.h"
#include "SimulatedLogger.h"
#include "foundations/constants.h"
#include "link/SerialConnection.h"
#include "notify/DifusorAvisos.h"
#include "notify/InactivityMonitor.h"
#include "notify/TelegramClient.h"
#include "audit/CadenaBloques.h"
#include "storage/MapaStore.h"
#ifdef TARNEL_BENCH_MQTT
#include "publish/PublicadorMqtt.h"
#include "support/mqtt/BrokerMosquitto.h"
#endif
#include "sync/SerialManager.h"

namespace {

using namespace tarnel;

// The engine wired as the application wires it, on a receiver in memory whose
// packets for loggers are queued for the benchmark loop.
class Motor {
 public:
  // With `mqtt`, a publisher on a local broker mirrors the store as the
  // application's does, so its cost on the engine shows against the plain run;
  // without `publicar` only its observer is attached (the engine thread's own share).
  explicit Motor(bool mqtt = false, bool publicar = true, bool cadena = false) {
    store = std::make_unique<MapaStore>(carpeta.path() / "tarnel.db");
    if (cadena) {
      // The audit chain as the program keeps it: a link per stored batch, in its transaction.
      store->seguir_muestras(std::make_shared<CadenaBloques>(
          std::make_shared<RegistroAuditoria>(carpeta.path() / "tarnel.db", AutorAuditoria{"bench", "", "pc"})));
    }
    store->cargar();
    TelegramClient::Opciones opciones;
    opciones.carpeta_datos = carpeta.path();
    opciones.carpeta_recursos = carpeta.path();
    opciones.bloquear_dispositivos = [this] { return store->bloquear(); };
    const LogFn sin_log = [](const std::string&) {};
    telegram = std::make_unique<TelegramClient>([this] { return store->values(); }, sin_log, opciones);
    avisos.anadir_canal(telegram->canal_avisos());
    inactividad = std::make_unique<InactivityMonitor>(*store, avisos, sin_log);
    manager = std::make_unique<SerialManager>(
        *store, *telegram, avisos, *inactividad, sin_log, [] {}, [](bool) {},
        [] { return std::optional<std::vector<PortInfo>>(); }, nullptr);
    receptor.set_packet_handler([this](const Bytes& p) { solicitudes.push_back(p); });
    const auto conexion = SerialConnection::create(manager->receptor(), "memoria", "btd", {}, receptor.opener());
    if (!conexion->open(true)) {
      std::abort();
    }
    manager->receptor()._accept(conexion);
#ifdef TARNEL_BENCH_MQTT
    if (mqtt) {
      broker = std::make_unique<test::BrokerMosquitto>(carpeta.path());
      AjustesMqtt ajustes;
      ajustes.servidor = "127.0.0.1";
      ajustes.puerto = broker->puerto();
      ajustes.instancia = "bench";
      publicador = std::make_unique<PublicadorMqtt>(*store, ajustes);
      store->observar(publicador->observador());
      if (publicar) {
        publicador->start();
      }
    }
#else
    (void)mqtt;
    (void)publicar;
#endif
  }
  ~Motor() {
#ifdef TARNEL_BENCH_MQTT
    publicador.reset();
#endif
    manager.reset();
    inactividad.reset();
    telegram.reset();
  }

  const test::TempDir carpeta{"/dev/shm"};
  sim::MemoryReceiver receptor;
  // Written on this thread only: the engine runs on the benchmark's thread.
  std::deque<Bytes> solicitudes;
  std::unique_ptr<MapaStore> store;
  std::unique_ptr<TelegramClient> telegram;
  DifusorAvisos avisos;
  std::unique_ptr<InactivityMonitor> inactividad;
  std::unique_ptr<SerialManager> manager;
#ifdef TARNEL_BENCH_MQTT
  std::unique_ptr<test::BrokerMosquitto> broker;
  std::unique_ptr<PublicadorMqtt> publicador;
#endif
};

// Every answer of the logger to the fast requests of one download, by first
// position, built with identifier 0 and given the request's identifier when used.
class Respuestas {
 public:
  Respuestas(sim::SimulatedLogger& logger, std::int64_t capacidad) : medida_(logger.es_temp_hum() ? 4 : 2) {
    const std::int64_t total = logger.registros();
    for (std::int64_t ptr = 0; ptr < total; ptr += capacidad) {
      Bytes solicitud = {RECIBIR_DAME_DATOS_RAPIDO};
      solicitud.insert(solicitud.end(), logger.mac().data().begin(), logger.mac().data().end());
      append_dword(solicitud, ptr);
      append_dword(solicitud, total);
      solicitud.push_back(0);
      solicitud.push_back(PAQUETES_POR_LOTE_RAPIDO);
      solicitud.push_back(xor_checksum(solicitud));
      por_posicion_[ptr] = logger.atender(solicitud);
    }
  }
  // The answers to one fast request of the engine, identifier patched in.
  const std::vector<Bytes>& a(const Bytes& solicitud) {
    const std::int64_t ptr = from_unsigned(ByteView(solicitud).subspan(7, 4));
    const std::uint8_t id = solicitud[15];
    std::vector<Bytes>& paquetes = por_posicion_.at(ptr);
    const std::size_t pos_id = 7 + static_cast<std::size_t>(medida_);
    for (Bytes& p : paquetes) {
      p.back() = static_cast<std::uint8_t>(p.back() ^ p[pos_id] ^ id);
      p[pos_id] = id;
    }
    return paquetes;
  }

 private:
  int medida_;
  std::map<std::int64_t, std::vector<Bytes>> por_posicion_;
};

void descarga_rapida(benchmark::State& state, sim::LoggerKind tipo, std::int64_t capacidad, bool mqtt = false,
                     bool publicar = true, bool cadena = false) {
  Motor motor(mqtt, publicar, cadena);
  sim::LoggerOptions o;
  o.mac = Mac::from_decimal_string("250317000001");
  o.tipo = tipo;
  o.rapido = true;
  o.registros = capacidad * state.range(0);
  sim::SimulatedLogger logger(o);
  Respuestas respuestas(logger, capacidad);
  const Bytes vinculacion = logger.paquete_vinculacion();
  Bytes ack = {CMD_ACK};
  ack.insert(ack.end(), o.mac.data().begin(), o.mac.data().end());
  ack.insert(ack.end(), {0x00, 0x0B});
  if (logger.es_temp_hum()) {
    ack.insert(ack.end(), {0xD7, 0x11});
  }
  ack.push_back(xor_checksum(ack));

  for (auto _ : state) {
    motor.manager->process_packet(vinculacion);
    motor.manager->process_packet(ack);
    while (!motor.solicitudes.empty()) {
      const Bytes solicitud = std::move(motor.solicitudes.front());
      motor.solicitudes.pop_front();
      if (solicitud[0] != RECIBIR_DAME_DATOS_RAPIDO) {
        continue;  // the time set
      }
      for (const Bytes& paquete : respuestas.a(solicitud)) {
        motor.manager->process_packet(paquete);
      }
    }
    state.PauseTiming();
    {
      const auto lock = motor.store->bloquear();
      const auto d = motor.store->obtener(o.mac);
      if (!d || static_cast<std::int64_t>(d->datos_tree.size()) != o.registros || motor.manager->b_sincronizando()) {
        state.SkipWithError("la descarga no termino entera");
        break;
      }
    }
    motor.store->remove(o.mac);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * o.registros);
  state.counters["muestras_por_s"] =
      benchmark::Counter(static_cast<double>(o.registros), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DescargaRapidaTemperatura(benchmark::State& state) {
  descarga_rapida(state, sim::LoggerKind::temperatura, 234);
}
void BM_DescargaRapidaTempHum(benchmark::State& state) { descarga_rapida(state, sim::LoggerKind::temp_hum, 174); }

// 100 batches: 23,400 and 17,400 samples per download.
BENCHMARK(BM_DescargaRapidaTemperatura)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DescargaRapidaTempHum)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same download with the audit chain over every stored batch, as the
// program runs it (target: at most 5 % more instructions than without). Its
// cost is counted exactly, whatever the machine's load, by
//   valgrind --tool=callgrind --toggle-collect='tarnel::SerialManager::process_packet*'
//     bench_sync --benchmark_filter='BM_DescargaRapidaTemperatura(ConCadena)?/' --benchmark_min_time=0.00001
// (one download each; compare the two totals).
void BM_DescargaRapidaTemperaturaConCadena(benchmark::State& state) {
  descarga_rapida(state, sim::LoggerKind::temperatura, 234, false, true, true);
}
BENCHMARK(BM_DescargaRapidaTemperaturaConCadena)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef TARNEL_BENCH_MQTT
// The same download with every block published as it is stored (target: at most 5 % slower).
// The publisher and the broker run beside the engine, so on a shared or busy
// machine the wall figures of these two drift by more than the target; the
// engine's own work is counted exactly by callgrind, whose figure does not
// depend on the machine's load:
//   valgrind --tool=callgrind --toggle-collect='tarnel::SerialManager::process_packet*'
//     bench_sync --benchmark_filter='<name>' --benchmark_min_time=0.00001
// (one download; compare the totals of the three Temperatura benchmarks).
void BM_DescargaRapidaTemperaturaConMqtt(benchmark::State& state) {
  descarga_rapida(state, sim::LoggerKind::temperatura, 234, true);
}
BENCHMARK(BM_DescargaRapidaTemperaturaConMqtt)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
// The observer alone, publisher thread idle: what the engine's own thread does more.
void BM_DescargaRapidaTemperaturaObservada(benchmark::State& state) {
  descarga_rapida(state, sim::LoggerKind::temperatura, 234, true, false);
}
BENCHMARK(BM_DescargaRapidaTemperaturaObservada)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();

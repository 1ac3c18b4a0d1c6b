// Device store figures: load and close-time snapshot of a million samples, one
// received batch written through on tmpfs, and the memory a held sample costs.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include "support/TempDir.h"
#include "support/muestras.h"
#include "foundations/readings.h"
#include "model/Dispositivo.h"
#include "audit/CadenaBloques.h"
#include "audit/VerificacionRegistro.h"
#include "storage/MapaStore.h"
#include "storage/conexion_bd.h"

namespace {

using namespace tarnel;

constexpr std::int64_t T0 = 1742216400;
constexpr std::int64_t MUESTRAS = 1000000;
constexpr int DISPOSITIVOS = 4;

Mac mac_n(int n) { return test::mac_n(static_cast<std::uint8_t>(n)); }

DatoT muestra(std::int64_t posicion, bool con_humedad) { return test::muestra_de_registro(posicion, con_humedad, T0); }

std::shared_ptr<Dispositivo> dispositivo(int n, std::int64_t muestras) {
  auto d = std::make_shared<Dispositivo>();
  d->configuracion.mac = mac_n(n);
  d->configuracion.tipo_dispositivo = n % 2 == 0 ? 2 : 1;
  d->configuracion.nombre = "Tarnel " + std::to_string(n);
  for (std::int64_t p = 0; p < muestras; ++p) {
    d->datos_tree.colocar_cargado(p, muestra(p, n % 2 == 0));
  }
  return d;
}

// A database holding a million samples over four loggers.
std::filesystem::path bd_con_un_millon(const test::TempDir& carpeta) {
  const auto ruta = carpeta.path() / "tarnel.db";
  MapaStore store(ruta);
  store.cargar();
  for (int n = 1; n <= DISPOSITIVOS; ++n) {
    store.put(mac_n(n), dispositivo(n, MUESTRAS / DISPOSITIVOS));
  }
  return ruta;
}

void BM_Cargar1M(benchmark::State& state) {
  const test::TempDir carpeta;
  const auto ruta = bd_con_un_millon(carpeta);
  for (auto _ : state) {
    MapaStore store(ruta);
    store.cargar();
    benchmark::DoNotOptimize(store.values().size());
  }
  state.counters["muestras"] = static_cast<double>(MUESTRAS);
}
BENCHMARK(BM_Cargar1M)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same rows as a snapshot, inserted bare: one prepared plain INSERT bound
// per row in one transaction on an empty schema, no JSON, no upsert, no delete.
double insercion_base_segundos(const test::TempDir& carpeta, const MapaStore& store) {
  const auto ruta = carpeta.path() / "base.db";
  std::filesystem::remove(ruta);
  SQLite::Database bd = abrir_inicializando(ruta);
  const auto inicio = std::chrono::steady_clock::now();
  {
    SQLite::Transaction transaccion(bd, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement disp(bd, "INSERT INTO dispositivos (mac, datos_json) VALUES (?, '{}')");
    SQLite::Statement ins(bd,
                          "INSERT INTO muestras (mac, posicion, temperatura_raw, temperatura, humedad_raw, humedad, "
                          "tiene_humedad, timestamp_raw, timestamp_real, timestamp_calculado, marca_periodo) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const auto& d : store.values()) {
      const auto mac = static_cast<std::int64_t>(d->get_mac().to_long());
      disp.bind(1, mac);
      disp.exec();
      disp.reset();
      d->datos_tree.tree().for_each([&](std::int64_t posicion, const DatoT& m) {
        ins.bind(1, mac);
        ins.bind(2, posicion);
        ins.bind(3, static_cast<std::int64_t>(m.temperatura));
        ins.bind(4, m.temperatura_float);
        ins.bind(5, static_cast<std::int64_t>(m.humedad));
        if (m.tiene_humedad_flag) {
          ins.bind(6, m.humedad_float);
        } else {
          ins.bind(6);
        }
        ins.bind(7, static_cast<std::int32_t>(m.tiene_humedad_flag));
        ins.bind(8, m.timestamp);
        ins.bind(9, static_cast<std::int32_t>(m.timestamp_real));
        ins.bind(10);
        ins.bind(11, static_cast<std::int32_t>(m.timestamp_marca_nuevo_periodo));
        ins.exec();
        ins.reset();
        return true;
      });
    }
    transaccion.commit();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

// `guardar` at close over a database that already holds the snapshot (its
// rows are deleted by the cascade and written again), and the bare insert of
// the same rows measured in the same iteration.
void BM_GuardarFrenteAInsercionBase(benchmark::State& state) {
  const test::TempDir carpeta;
  const auto ruta = bd_con_un_millon(carpeta);
  MapaStore store(ruta);
  store.cargar();
  double base = 0;
  double propio = 0;
  for (auto _ : state) {
    const auto inicio = std::chrono::steady_clock::now();
    store.guardar();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    state.SetIterationTime(s);
    propio += s;
    base += insercion_base_segundos(carpeta, store);
  }
  state.counters["base_ms"] = 1000.0 * base / static_cast<double>(state.iterations());
  state.counters["razon"] = propio / base;
}
BENCHMARK(BM_GuardarFrenteAInsercionBase)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// A bare read of the rows the check reads: every sample's received values and
// its stored numbers, in the check's order, stepped and taken out of SQLite.
double lectura_base_segundos(const std::filesystem::path& ruta) {
  SQLite::Database bd = abrir_solo_lectura(ruta);
  const auto inicio = std::chrono::steady_clock::now();
  SQLite::Statement s(bd,
                      "SELECT mac, posicion, temperatura_raw, temperatura, humedad_raw, humedad, timestamp_raw, "
                      "timestamp_real, marca_periodo FROM muestras ORDER BY mac, posicion");
  std::int64_t suma = 0;
  while (s.executeStep()) {
    for (int c = 0; c < 9; ++c) {
      suma += c == 3 || c == 5 ? static_cast<std::int64_t>(s.getColumn(c).getDouble()) : s.getColumn(c).getInt64();
    }
  }
  benchmark::DoNotOptimize(suma);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

// The check of a million chained samples (both chains, every link and sample,
// the numbers against their raw values), and the bare read of their rows in
// the same iteration. Target: at most twice the read.
void BM_VerificarFrenteALecturaBase(benchmark::State& state) {
  const test::TempDir carpeta;
  const auto ruta = carpeta.path() / "tarnel.db";
  {
    const auto registro = std::make_shared<RegistroAuditoria>(ruta, AutorAuditoria{"bench", "", "pc"});
    MapaStore store(ruta);
    store.seguir_muestras(std::make_shared<CadenaBloques>(registro));
    store.cargar();
    for (int n = 1; n <= DISPOSITIVOS; ++n) {
      store.put(mac_n(n), dispositivo(n, MUESTRAS / DISPOSITIVOS));
    }
  }
  double base = 0;
  double propio = 0;
  for (auto _ : state) {
    const auto inicio = std::chrono::steady_clock::now();
    const auto resultado = verificar_registro(ruta);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    if (!resultado || !resultado->integro() || resultado->muestras != MUESTRAS) {
      state.SkipWithError("el registro no se verifico entero");
      break;
    }
    state.SetIterationTime(s);
    propio += s;
    base += lectura_base_segundos(ruta);
  }
  state.counters["base_ms"] = 1000.0 * base / static_cast<double>(state.iterations());
  state.counters["razon"] = propio / base;
}
BENCHMARK(BM_VerificarFrenteALecturaBase)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// One accepted batch of 234 samples written through with the database on tmpfs.
void BM_GuardarDatos234(benchmark::State& state) {
  const test::TempDir carpeta("/dev/shm");
  MapaStore store(carpeta.path() / "tarnel.db");
  store.cargar();
  auto d = dispositivo(2, 100000);
  store.put(mac_n(2), d);
  std::int64_t siguiente = 100000;
  std::vector<std::int64_t> posiciones(234);
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& p : posiciones) {
      p = siguiente++;
      d->datos_tree.agregar_dato(muestra(p, true), p);
    }
    state.ResumeTiming();
    store.guardar_datos(*d, posiciones);
  }
}
BENCHMARK(BM_GuardarDatos234)->Unit(benchmark::kMicrosecond)->Iterations(300);

// Heap bytes a held sample costs in its tree, as the allocator counts them.
void BM_MemoriaPorMuestra(benchmark::State& state) {
  double bytes = 0;
  for (auto _ : state) {
    const auto antes = mallinfo2().uordblks;
    {
      DatosTree tree;
      for (std::int64_t p = 0; p < MUESTRAS; ++p) {
        tree.agregar_dato(muestra(p, true), p);
      }
      bytes = static_cast<double>(mallinfo2().uordblks - antes);
      benchmark::DoNotOptimize(tree.size());
    }
  }
  state.counters["bytes_por_muestra"] = bytes / static_cast<double>(MUESTRAS);
  state.counters["sizeof_DatoT"] = sizeof(DatoT);
}
BENCHMARK(BM_MemoriaPorMuestra)->Unit(benchmark::kMillisecond)->Iterations(1);

// Resident bytes of the process, from /proc/self/statm.
double residente() {
  std::ifstream statm("/proc/self/statm");
  double paginas = 0;
  double residentes = 0;
  statm >> paginas >> residentes;
  return residentes * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Positions far apart (a damaged or hand-made file): the cost follows the
// samples held, not the spread of their positions. Target: under 16 MB.
void BM_MemoriaDispersa(benchmark::State& state) {
  constexpr std::int64_t DISPERSAS = 40000;
  constexpr std::int64_t SEPARACION = 256;
  double heap = 0;
  double rss = 0;
  for (auto _ : state) {
    const auto antes = mallinfo2().uordblks;
    const double rss_antes = residente();
    {
      DatosTree tree;
      for (std::int64_t i = 0; i < DISPERSAS; ++i) {
        tree.colocar_cargado(i * SEPARACION, muestra(i, true));
      }
      heap = static_cast<double>(mallinfo2().uordblks - antes);
      rss = residente() - rss_antes;
      benchmark::DoNotOptimize(tree.size());
    }
  }
  state.counters["heap_MB"] = heap / 1e6;
  state.counters["residente_MB"] = rss / 1e6;
  state.counters["bytes_por_muestra"] = heap / static_cast<double>(DISPERSAS);
}
BENCHMARK(BM_MemoriaDispersa)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

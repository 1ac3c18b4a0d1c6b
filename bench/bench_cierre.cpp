// Close and start with a million samples over ten loggers: the close-time
// snapshot with nothing changed and after one logger gained 10,000 samples,
// each beside a full snapshot plus one export of the same store; the
// development export's throughput on tmpfs beside writing as many bytes bare;
// and `cargar` beside a bare read of the same rows.

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "audit/ServicioAuditoria.h"
#include "instalacion_larga.h"
#include "model/Dispositivo.h"
#include "storage/MapaStore.h"
#include "support/TempDir.h"
#include "support/muestras.h"

namespace {

using namespace tarnel;
using Reloj = std::chrono::steady_clock;

double segundos_desde(Reloj::time_point inicio) {
  return std::chrono::duration<double>(Reloj::now() - inicio).count();
}

// A data folder whose database holds a million samples and whose map was
// written by a clean close (bench::crear_instalacion_larga).
class Instalacion {
 public:
  explicit Instalacion(const std::filesystem::path& base) : carpeta_(base) { bench::crear_instalacion_larga(bd()); }
  std::filesystem::path bd() const { return carpeta_ / "tarnel.db"; }
  std::filesystem::path mapa() const { return carpeta_ / "mapa_python.json"; }

 private:
  test::TempDir carpeta_;
};

Instalacion& instalacion() {
  static Instalacion una(std::filesystem::temp_directory_path());
  return una;
}

// Full snapshot plus one export of the loaded store, the reference of both closes.
double completo_mas_exportacion(MapaStore& store, const std::filesystem::path& mapa) {
  const auto inicio = Reloj::now();
  store.guardar_completo();
  std::filesystem::remove(mapa);  // so that the export is written, not left
  store.exportar_json_desarrollo();
  return segundos_desde(inicio);
}

void BM_CierreSinCambios(benchmark::State& state) {
  auto& datos = instalacion();
  double propio = 0;
  double referencia = 0;
  for (auto _ : state) {
    MapaStore store(datos.bd());
    store.cargar();
    const auto inicio = Reloj::now();
    store.guardar();
    store.exportar_json_desarrollo();
    const double s = segundos_desde(inicio);
    state.SetIterationTime(s);
    propio += s;
    referencia += completo_mas_exportacion(store, datos.mapa());
    // Leave the installation as a clean close leaves it.
    store.guardar();
    store.exportar_json_desarrollo();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["cierre_ms"] = 1000.0 * propio / n;
  state.counters["completo_mas_export_ms"] = 1000.0 * referencia / n;
  state.counters["razon"] = propio / referencia;
}
BENCHMARK(BM_CierreSinCambios)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The same close as the program makes it with its record: the chain beside
// the samples (sealed once, when the installation was first opened with it),
// then the close's audit entry and its seal.
void BM_CierreSinCambiosConRegistro(benchmark::State& state) {
  const test::TempDir carpeta;
  const auto bd = carpeta.path() / "tarnel.db";
  std::filesystem::copy_file(instalacion().bd(), bd);
  ServicioAuditoria auditoria(bd, [](const std::string&) {}, AutorAuditoria{"bench", "", "pc"});
  {
    MapaStore primera(bd);
    primera.seguir_muestras(auditoria.cadena());
    primera.cargar();
    primera.guardar();
    primera.exportar_json_desarrollo();
  }
  double propio = 0;
  for (auto _ : state) {
    MapaStore store(bd);
    store.seguir_muestras(auditoria.cadena());
    store.cargar();
    const auto inicio = Reloj::now();
    store.guardar();
    store.exportar_json_desarrollo();
    auditoria.al_cerrar();
    const double s = segundos_desde(inicio);
    state.SetIterationTime(s);
    propio += s;
  }
  state.counters["cierre_ms"] = 1000.0 * propio / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CierreSinCambiosConRegistro)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// One logger gained 10,000 samples in 234-sample blocks written through; the
// close then writes what the blocks did not (nothing but the device row) and
// the export, which has changed.
void BM_CierreTras10000Muestras(benchmark::State& state) {
  auto& datos = instalacion();
  double bd_s = 0;
  double export_s = 0;
  double referencia = 0;
  std::int64_t siguiente = bench::MUESTRAS_INSTALACION / bench::DISPOSITIVOS_INSTALACION;
  for (auto _ : state) {
    MapaStore store(datos.bd());
    store.cargar();
    {
      const auto lock = store.bloquear();
      auto d = store.obtener(test::mac_n(3));
      std::vector<std::int64_t> bloque;
      for (int i = 0; i < 10000; ++i, ++siguiente) {
        d->datos_tree.agregar_dato(bench::muestra_de_instalacion(siguiente, false), siguiente);
        bloque.push_back(siguiente);
        if (bloque.size() == 234 || i == 9999) {
          store.guardar_datos(*d, bloque);
          bloque.clear();
        }
      }
    }
    const auto inicio = Reloj::now();
    store.guardar();
    const double s_bd = segundos_desde(inicio);
    const auto inicio_export = Reloj::now();
    store.exportar_json_desarrollo();
    const double s_export = segundos_desde(inicio_export);
    state.SetIterationTime(s_bd + s_export);
    bd_s += s_bd;
    export_s += s_export;
    referencia += completo_mas_exportacion(store, datos.mapa());
    store.guardar();
    store.exportar_json_desarrollo();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["snapshot_ms"] = 1000.0 * bd_s / n;
  state.counters["export_ms"] = 1000.0 * export_s / n;
  state.counters["completo_mas_export_ms"] = 1000.0 * referencia / n;
  state.counters["razon"] = (bd_s + export_s) / referencia;
  state.counters["razon_sin_export"] = bd_s / (referencia - export_s);
}
BENCHMARK(BM_CierreTras10000Muestras)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The export of a million samples on tmpfs, beside writing as many bytes bare
// in 64 KiB writes.
void BM_ExportacionEnTmpfs(benchmark::State& state) {
  const test::TempDir carpeta("/dev/shm");
  std::filesystem::copy_file(instalacion().bd(), carpeta / "tarnel.db");
  MapaStore store(carpeta / "tarnel.db");
  store.cargar();
  double propio = 0;
  double base = 0;
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    std::filesystem::remove(store.ruta_json());
    const auto inicio = Reloj::now();
    store.exportar_json_desarrollo();
    const double s = segundos_desde(inicio);
    state.SetIterationTime(s);
    propio += s;
    bytes = std::filesystem::file_size(store.ruta_json());

    const std::vector<char> bloque(1 << 16, ' ');
    const auto inicio_base = Reloj::now();
    {
      const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen((carpeta / "base.json").c_str(), "wb"),
                                                              &std::fclose);
      for (std::uintmax_t escritos = 0; escritos < bytes; escritos += bloque.size()) {
        std::fwrite(bloque.data(), 1, bloque.size(), f.get());
      }
    }
    base += segundos_desde(inicio_base);
    std::filesystem::remove(carpeta / "base.json");
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["MB_por_s"] = static_cast<double>(bytes) / 1e6 / (propio / n);
  state.counters["razon_escritura_base"] = propio / base;
}
BENCHMARK(BM_ExportacionEnTmpfs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Every sample row read bare: one prepared statement, every column fetched
// once, nothing kept.
double lectura_base(const std::filesystem::path& ruta) {
  const auto inicio = Reloj::now();
  SQLite::Database bd(ruta, SQLite::OPEN_READONLY);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(bd.getHandle(),
                     "SELECT mac, posicion, temperatura_raw, temperatura, humedad_raw, humedad, tiene_humedad, "
                     "timestamp_raw, timestamp_real, timestamp_calculado, marca_periodo "
                     "FROM muestras ORDER BY mac, posicion",
                     -1, &s, nullptr);
  std::int64_t suma = 0;
  double real = 0;
  while (sqlite3_step(s) == SQLITE_ROW) {
    for (int c : {0, 1, 2, 4, 6, 7, 8, 9, 10}) {
      suma += sqlite3_column_int64(s, c);
    }
    real += sqlite3_column_double(s, 3) + sqlite3_column_double(s, 5);
  }
  sqlite3_finalize(s);
  benchmark::DoNotOptimize(suma);
  benchmark::DoNotOptimize(real);
  return segundos_desde(inicio);
}

void BM_CargarFrenteALecturaBase(benchmark::State& state) {
  const auto ruta = instalacion().bd();
  double propio = 0;
  double base = 0;
  for (auto _ : state) {
    base += lectura_base(ruta);
    const auto inicio = Reloj::now();
    {
      MapaStore store(ruta);
      store.cargar();
      benchmark::DoNotOptimize(store.values().size());
      const double s = segundos_desde(inicio);
      propio += s;
      state.SetIterationTime(s);
    }
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["base_ms"] = 1000.0 * base / n;
  state.counters["razon"] = propio / base;
}
BENCHMARK(BM_CargarFrenteALecturaBase)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

// Start with a million samples over ten loggers: TarnelApp built on the data
// folder until its window is shown at the loop's first idle moment, beside a
// bare `cargar` of the same database in the same iteration. The ratio says
// how much the start adds to reading the store. Runs offscreen unless
// QT_QPA_PLATFORM says otherwise; no serial port is looked at.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "benchmarks_qt.h"
#include "instalacion_larga.h"
#include "shell/TarnelApp.h"
#include "storage/MapaStore.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

using namespace tarnel;
using Reloj = std::chrono::steady_clock;

double segundos_desde(Reloj::time_point inicio) { return std::chrono::duration<double>(Reloj::now() - inicio).count(); }

// A data folder as a long-used installation leaves it after a clean close
// (bench::crear_instalacion_larga), no Telegram set up. HOME and APPDATA point
// inside it, so nothing of the user's is read.
class Instalacion {
 public:
  Instalacion() { bench::crear_instalacion_larga(bd()); }
  std::filesystem::path datos() const { return carpeta_.path() / "datos"; }
  std::filesystem::path bd() const { return datos() / "tarnel.db"; }

 private:
  test::TempDir carpeta_;
  test::ScopedEnv appdata_{"APPDATA", (carpeta_.path() / "appdata").string()};
  test::ScopedEnv home_{"HOME", carpeta_.path().string()};
};

Instalacion& instalacion() {
  static Instalacion una;
  return una;
}

std::unique_ptr<TarnelApp> arrancar(const std::string& modo) {
  TarnelAppOptions options;
  options.carpeta_datos = instalacion().datos();
  options.enumerator = [] { return std::optional<std::vector<PortInfo>>(std::vector<PortInfo>{}); };
  return std::make_unique<TarnelApp>(modo, std::move(options));
}

// From the constructor to the window on screen; the app is taken down
// untimed and without its close, so the database is never written.
void BM_ArranqueHastaVentana(benchmark::State& state, const std::string& modo) {
  auto& datos = instalacion();
  double propio = 0;
  double referencia = 0;
  for (auto _ : state) {
    const auto inicio = Reloj::now();
    auto app = arrancar(modo);
    while (!app->root->isVisible()) {
      QCoreApplication::processEvents();
    }
    const double s = segundos_desde(inicio);
    state.SetIterationTime(s);
    propio += s;
    app.reset();
    QCoreApplication::processEvents();

    const auto antes = Reloj::now();
    MapaStore store(datos.bd());
    store.cargar();
    referencia += segundos_desde(antes);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ventana_ms"] = 1000.0 * propio / n;
  state.counters["cargar_ms"] = 1000.0 * referencia / n;
  state.counters["ratio"] = propio / referencia;
}
BENCHMARK_CAPTURE(BM_ArranqueHastaVentana, usuario, std::string("usuario"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ArranqueHastaVentana, debug, std::string("debug"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return tarnel::bench::ejecutar_con_qt(argc, argv); }

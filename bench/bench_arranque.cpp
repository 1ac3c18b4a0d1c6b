// Start with a million samples over ten loggers: TarnelApp built on the data
// folder until its window is shown at the loop's first idle moment, beside a
// bare `cargar` of the same database in the same iteration. The ratio says
// how much the start adds to reading the store. Runs offscreen unless
// QT_QPA_PLATFORM says otherwise; no serial port is looked at.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundations/readings.h"
#include "model/Dispositivo.h"
#include "shell/TarnelApp.h"
#include "storage/MapaStore.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/muestras.h"

namespace {

using namespace tarnel;
using Reloj = std::chrono::steady_clock;

constexpr std::int64_t T0 = 1742216400;
constexpr std::int64_t MUESTRAS = 1000000;
constexpr int DISPOSITIVOS = 10;

double segundos_desde(Reloj::time_point inicio) { return std::chrono::duration<double>(Reloj::now() - inicio).count(); }

Mac mac_n(int n) { return test::mac_n(static_cast<std::uint8_t>(n)); }

DatoT muestra(std::int64_t posicion, bool con_humedad) { return test::muestra_de_registro(posicion, con_humedad, T0); }

// A data folder as a long-used installation leaves it after a clean close:
// a million samples in the database, the map exported, no Telegram set up.
// HOME and APPDATA point inside it, so nothing of the user's is read.
class Instalacion {
 public:
  Instalacion() {
    MapaStore store(bd());
    store.cargar();
    for (int n = 1; n <= DISPOSITIVOS; ++n) {
      auto d = std::make_shared<Dispositivo>();
      d->configuracion.mac = mac_n(n);
      d->configuracion.tipo_dispositivo = n % 2 == 0 ? 2 : 1;
      d->configuracion.nombre = "Tarnel " + std::to_string(n);
      for (std::int64_t p = 0; p < MUESTRAS / DISPOSITIVOS; ++p) {
        d->datos_tree.colocar_cargado(p, muestra(p, n % 2 == 0));
      }
      store.put(mac_n(n), d);
    }
    store.guardar();
    store.exportar_json_desarrollo();
    MapaStore recargado(bd());
    recargado.cargar();
    recargado.guardar();
    recargado.exportar_json_desarrollo();
  }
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

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

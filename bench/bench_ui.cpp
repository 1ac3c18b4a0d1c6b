// Main window refreshes over a store of 20 devices, the selected one holding
// a million samples: the readings table refill (target 30 ms) and the tabs,
// panel and progress refresh that runs up to once a second during a download.
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QCoreApplication>
#include <QTableView>

#include "benchmarks_qt.h"
#include "storage/MapaStore.h"
#include "support/TempDir.h"
#include "support/muestras.h"
#include "sync/EstadoSincronizacion.h"
#include "ui/MainWindow.h"

namespace {

using namespace tarnel;

constexpr std::int64_t T0 = 1742216400;
constexpr std::int64_t MUESTRAS = 1000000;
constexpr int DISPOSITIVOS = 20;

// A download in progress in fast mode, as the engine reports it.
class SincronizacionEnCurso final : public EstadoSincronizacion {
 public:
  bool b_sincronizando() const override { return true; }
  bool modo_solicitud_rapida() const override { return true; }
  bool sync_sesion_activa() const override { return true; }
  ProgresoSincronizacion obtener_progreso_sincronizacion() const override { return {true, 654321, MUESTRAS}; }
  std::optional<ResumenSincronizacion> obtener_resumen_sincronizacion() const override { return std::nullopt; }
  std::optional<double> obtener_estimacion_sincronizacion() const override { return 190.0; }
  void olvidar_paginas_recientes(const Mac& /*mac*/) override {}
};

// The store, its devices and a debug-mode window over them, built once.
struct Escena {
  const test::TempDir carpeta;
  MapaStore store{carpeta.path() / "tarnel.db"};
  SincronizacionEnCurso sync;
  std::unique_ptr<MainWindow> window;

  Escena() {
    store.cargar();
    for (int n = 1; n <= DISPOSITIVOS; ++n) {
      auto d = std::make_shared<Dispositivo>();
      d->configuracion.mac = test::mac_n(static_cast<std::uint8_t>(n));
      d->configuracion.nombre = "Cámara frigorífica " + std::to_string(n);
      d->configuracion.set_tipo_dispositivo_desde_registrador(TIPO_DISPOSITIVO_TEMP_HUM);
      d->ultima_sincro = "04/03/2025 09:15";
      d->ultima_temp = "4.25ºC";
      d->ultima_humedad = "63.5%";
      store.put(d->get_mac(), d);
    }
    // The window reads memory only: the million samples need not reach the database.
    auto primero = store.obtener();
    {
      const auto lock = store.bloquear();
      for (std::int64_t p = 0; p < MUESTRAS; ++p) {
        primero->datos_tree.agregar_dato(test::muestra_de_registro(p, true, T0), p);
      }
    }
    window = std::make_unique<MainWindow>(true, store, sync, MainWindowCallbacks{});
    window->show();
    window->refresh_devices();
    window->refresh_readings();
    QCoreApplication::processEvents();
  }
};

Escena& escena() {
  static Escena e;
  return e;
}

void BM_refresh_readings(benchmark::State& state) {
  MainWindow& window = *escena().window;
  for (auto _ : state) {
    window.refresh_readings();
  }
  state.SetItemsProcessed(state.iterations() * MainWindow::MAX_VISIBLE_READINGS);
}
BENCHMARK(BM_refresh_readings)->Unit(benchmark::kMillisecond);

// The same with the table's repaint that follows in the event loop.
void BM_refresh_readings_painted(benchmark::State& state) {
  MainWindow& window = *escena().window;
  for (auto _ : state) {
    window.refresh_readings();
    window.diagnostics()->repaint();
  }
}
BENCHMARK(BM_refresh_readings_painted)->Unit(benchmark::kMillisecond);

void BM_refresh_devices(benchmark::State& state) {
  MainWindow& window = *escena().window;
  for (auto _ : state) {
    window.refresh_devices();
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_refresh_devices)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The window goes while the application still exists.
  return tarnel::bench::ejecutar_con_qt(argc, argv, [] { escena().window.reset(); });
}

// Idle cost of the receiver link as a tray program runs for months: the scan
// thread (and, with a receiver, its reader thread and the pings) on the
// system's port list and the system's port monitor, with no receiver and with
// an idle simulated receiver in a process of its own (tarnel-simulador on a
// pseudo-terminal, named by TARNEL_PUERTOS_EXTRA). The figure is this
// process's own CPU time (getrusage) over the wall time, in per cent of one
// core, beside the same link polling without the monitor in the same run.
// TARNEL_BENCH_SEGUNDOS sets each measurement's length (default 60).

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "foundations/Clock.h"
#include "link/PortChangeMonitor.h"
#include "link/ReceiverLink.h"
#include "link/SyncHooks.h"
#include "link/port_enumeration.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/eventually.h"

namespace {

using namespace tarnel;

double segundos_medida() {
  const char* texto = std::getenv("TARNEL_BENCH_SEGUNDOS");
  const double s = texto != nullptr ? std::atof(texto) : 60.0;
  return s > 0 ? s : 60.0;
}

double cpu_segundos() {
  rusage uso{};
  getrusage(RUSAGE_SELF, &uso);
  return static_cast<double>(uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) +
         static_cast<double>(uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
}

class SinSincronizacion final : public SyncHooks {
 public:
  void process_packet(const Bytes&) override {}
  bool b_sincronizando() const override { return false; }
  void _vigilar_sincronizacion() override {}
  void _reset_sync_state() override {}
};

// Per cent of one core the link costs over the measurement, once connected
// when `receptor` is set.
double porcentaje_en_reposo(bool con_monitor, bool receptor) {
  SinSincronizacion hooks;
  std::recursive_mutex sync_lock;
  std::mutex conectado_mutex;
  bool conectado = false;
  ReceiverLink link(
      hooks, sync_lock, [](const std::string&) {}, [] {},
      [&](bool estado) {
        const std::lock_guard lock(conectado_mutex);
        conectado = estado;
      },
      enumerate_serial_ports, system_clock(), {}, con_monitor ? std::shared_ptr(system_port_monitor()) : nullptr);
  link.start();
  if (receptor &&
      !test::eventually(
          [&] {
            const std::lock_guard lock(conectado_mutex);
            return conectado;
          },
          std::chrono::seconds(30))) {
    link.stop();
    return -1;
  }
  const double cpu_inicio = cpu_segundos();
  const auto inicio = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(segundos_medida()));
  const double cpu = cpu_segundos() - cpu_inicio;
  const double pared = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
  link.stop();
  return 100.0 * cpu / pared;
}

std::filesystem::path simulador() {
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "tools" / "simulador" /
         "tarnel-simulador";
}

void BM_ReposoSinReceptor(benchmark::State& state) {
  unsetenv("TARNEL_PUERTOS_EXTRA");
  double propio = 0;
  double sondeo = 0;
  for (auto _ : state) {
    propio = porcentaje_en_reposo(true, false);
    sondeo = porcentaje_en_reposo(false, false);
  }
  state.counters["cpu_pct"] = propio;
  state.counters["cpu_pct_sondeo"] = sondeo;
  state.counters["razon"] = sondeo > 0 ? propio / sondeo : 0;
}
BENCHMARK(BM_ReposoSinReceptor)->Unit(benchmark::kSecond)->Iterations(1);

void BM_ReposoConReceptor(benchmark::State& state) {
  const test::TempDir carpeta;
  test::ChildProcess sim(simulador(), {"--transporte", "btd"}, {}, carpeta.path());
  std::string ruta;
  if (!test::eventually([&] {
        ruta = sim.stdout_text();
        return ruta.find('\n') != std::string::npos;
      })) {
    state.SkipWithError("tarnel-simulador no dio su puerto");
    return;
  }
  ruta.erase(ruta.find('\n'));
  setenv("TARNEL_PUERTOS_EXTRA", ruta.c_str(), 1);
  double propio = 0;
  double sondeo = 0;
  for (auto _ : state) {
    propio = porcentaje_en_reposo(true, true);
    sondeo = porcentaje_en_reposo(false, true);
  }
  unsetenv("TARNEL_PUERTOS_EXTRA");
  if (propio < 0 || sondeo < 0) {
    state.SkipWithError("el receptor simulado no se encontro");
    return;
  }
  state.counters["cpu_pct"] = propio;
  state.counters["cpu_pct_sondeo"] = sondeo;
  state.counters["razon"] = sondeo > 0 ? propio / sondeo : 0;
}
BENCHMARK(BM_ReposoConReceptor)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

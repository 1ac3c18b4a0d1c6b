// A backlog to a local mosquitto: every sample of a store published in
// acknowledged batches, as enabling MQTT on an installation with history does.

#include <SQLiteCpp/Database.h>
#include <benchmark/benchmark.h>

#include "foundations/constants.h"
#include "publish/PublicadorMqtt.h"
#include "support/TempDir.h"
#include "support/mqtt/BrokerMosquitto.h"
#include "support/muestras.h"

namespace {

using namespace tarnel;

void BM_BacklogMqtt(benchmark::State& state) {
  // Declared first so that it is destroyed last, after the store and the broker that use the
  // folder.
  const test::TempDir carpeta{"/dev/shm"};
  test::BrokerMosquitto broker(carpeta.path());
  MapaStore store(carpeta.path() / "tarnel.db");
  store.cargar();
  const std::int64_t n = state.range(0);
  for (std::uint8_t k = 1; k <= 2; ++k) {
    auto d = std::make_shared<Dispositivo>();
    d->configuracion.mac = test::mac_n(k);
    d->configuracion.set_tipo_dispositivo_desde_registrador(k == 1 ? TIPO_DISPOSITIVO_TEMPERATURA
                                                                   : TIPO_DISPOSITIVO_TEMP_HUM);
    // Each of the two loggers gets half, so n must be even: 100,001 would store 100,000 samples
    // and fail the count check below.
    for (std::int64_t p = 0; p < n / 2; ++p) {
      d->datos_tree.agregar_dato(test::muestra(2816 + static_cast<std::int32_t>(p % 300), 1742216400 + 60 * p, true,
                                               k == 2 ? std::optional<std::int32_t>(5000) : std::nullopt),
                                 p);
    }
    store.put(d->get_mac(), d);
  }
  AjustesMqtt ajustes;
  ajustes.servidor = "127.0.0.1";
  ajustes.puerto = broker.puerto();
  ajustes.instancia = "bench";
  for (auto _ : state) {
    state.PauseTiming();
    // Positions start at 0, so a mark of -1 makes the whole history pending again; without it a
    // second iteration would find the marks left by the first. The temporary connection closes at
    // the end of this statement, before the publisher is created.
    SQLite::Database(store.ruta_bd(), SQLite::OPEN_READWRITE).exec("UPDATE mqtt_publicadas SET posicion = -1");
    PublicadorMqtt publicador(store, ajustes, {.reloj = {}, .log = {}, .disponibilidad = false});
    state.ResumeTiming();
    publicador.publicar_todo();
    // The publisher is new in each iteration, so its count is compared with n alone. SkipWithError
    // does not leave the loop body, hence the break.
    if (publicador.muestras_confirmadas() != n) {
      state.SkipWithError("not every sample was acknowledged");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
  // Here n is the work of one iteration and the flag multiplies it by the iteration count before
  // dividing by time.
  state.counters["muestras_por_s"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}

// Real time is used because waiting for the broker's acknowledgements takes no CPU time in this
// thread.
BENCHMARK(BM_BacklogMqtt)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

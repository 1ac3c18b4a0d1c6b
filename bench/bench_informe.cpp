// The PDF report of a logger's period, from a data folder as the program keeps
// it (samples in tarnel.db and in the tree, the audit trail beside them):
// a month of one-minute samples (44,640; target 1 s) and a year (525,600;
// target 5 s), each written to its file and noted in the trail, as
// "Más" > "Informe PDF…" and tarnel-exportar --formato pdf do it.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "benchmarks_qt.h"
#include "foundations/constants.h"
#include "foundations/readings.h"
#include "foundations/time_texts.h"
#include "informe/ServicioInformes.h"
#include "model/Dispositivo.h"
#include "storage/MapaStore.h"
#include "support/TempDir.h"

namespace {

using namespace tarnel;

constexpr std::int64_t MES = 31 * 1440;
constexpr std::int64_t ANIO = 365 * 1440;

std::int64_t enero() { return parse_local_time("01/01/2025 00:00:00", "%d/%m/%Y %H:%M:%S").value(); }

// A logger of `muestras` one-minute samples from 1 January 2025: a daily swing
// around 5 °C that crosses the 8 °C limit for a while most days.
void guardar(MapaStore& store, const Mac& mac, const char* nombre, std::int64_t muestras) {
  auto d = std::make_shared<Dispositivo>();
  d->configuracion.mac = mac;
  d->configuracion.tipo_dispositivo = 1;
  d->configuracion.reservado = VERSION_PROTOCOLO_V2;
  d->configuracion.nombre = nombre;
  d->configuracion.umbral_alarma_temp_alta = 8 * 128;
  d->configuracion.umbral_alarma_temp_baja = 2 * 128;
  std::vector<std::int64_t> posiciones;
  posiciones.reserve(static_cast<std::size_t>(muestras) + 1);
  for (std::int64_t i = 0; i <= muestras; ++i) {
    DatoT dato;
    dato.temperatura = static_cast<std::int32_t>(640 + ((i * 7) % 1440) / 3 - 180);
    dato.temperatura_float = temperature_to_float(dato.temperatura);
    dato.timestamp = enero() - 60 + i * 60;
    dato.timestamp_real = true;
    d->datos_tree.colocar_cargado(i, dato);
    posiciones.push_back(i);
  }
  d->configuracion.puntero_flash_ext_dato = muestras + 1;
  store.put(mac, d);
  store.guardar_dispositivo(*d);
  store.guardar_datos(*d, posiciones);
}

struct Instalacion {
  test::TempDir dir;
  std::unique_ptr<MapaStore> store;
  std::unique_ptr<ServicioInformes> informes;
  const Mac mes{Mac({25, 1, 1, 0, 0, 1})};
  const Mac anio{Mac({25, 1, 1, 0, 0, 2})};

  Instalacion() {
    store = std::make_unique<MapaStore>(dir / "tarnel.db");
    store->cargar();
    guardar(*store, mes, "Mes", MES);
    guardar(*store, anio, "Año", ANIO);
    OpcionesInformes o;
    o.ruta_bd = dir / "tarnel.db";
    o.version = "Tarnel bench";
    informes = std::make_unique<ServicioInformes>(std::move(o));
  }
};

Instalacion& instalacion() {
  static Instalacion i;
  return i;
}

void informe(benchmark::State& state, const Mac& mac, const PeriodoInforme& periodo, std::int64_t muestras) {
  Instalacion& i = instalacion();
  const auto ruta = i.dir / "informe.pdf";
  for (auto _ : state) {
    const auto escrito = i.informes->generar(*i.store, mac, periodo, ruta);
    if (!escrito) {
      state.SkipWithError("no report");
      return;
    }
    benchmark::DoNotOptimize(escrito->paginas);
  }
  state.SetItemsProcessed(state.iterations() * muestras);
}

void BM_InformeMes(benchmark::State& state) {
  informe(state, instalacion().mes, PeriodoInforme::mes(2025, 1), MES);
}

void BM_InformeAnio(benchmark::State& state) {
  const auto periodo = PeriodoInforme::de({2025, 1, 1}, {2025, 12, 31});
  informe(state, instalacion().anio, *periodo, ANIO);
}

BENCHMARK(BM_InformeMes)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_InformeAnio)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) { return tarnel::bench::ejecutar_con_qt(argc, argv); }

// One year of a temperature-and-humidity logger at one-minute interval
// (525,600 samples) exported to its workbook, against libxlsxwriter writing
// the same cells bare (same values, no formats, no chart) in the same run.

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "foundations/readings.h"
#include "foundations/time_texts.h"
#include "model/Dispositivo.h"
#include "reports/FormatosLibro.h"
#include "reports/HojaMes.h"
#include "reports/HojaResumen.h"
#include "reports/LecturasRegistro.h"
#include "reports/LibroExcel.h"
#include "reports/MuestraExportable.h"
#include "reports/agrupacion.h"
#include "reports/excel_export.h"
#include "reports/muestras_exportables.h"
#include "support/TempDir.h"

namespace {

using tarnel::Dispositivo;

constexpr std::int64_t MUESTRAS = 525600;

// One folder for the whole run, removed when the program ends.
const std::filesystem::path& carpeta() {
  static const tarnel::test::TempDir dir;
  return dir.path();
}

Dispositivo& dispositivo() {
  static Dispositivo device = [] {
    Dispositivo d;
    d.configuracion.mac = tarnel::Mac({25, 1, 1, 0, 0, 1});
    d.configuracion.tipo_dispositivo = tarnel::TIPO_DISPOSITIVO_TEMP_HUM;
    d.configuracion.nombre = "Bench";
    // 25 °C: about one sample in ten beyond it, in short runs, so the "Resumen"
    // sheet lists some 13,000 excursions (a harsh year).
    d.configuracion.umbral_alarma_temp_alta = 3200;
    const std::int64_t inicio = tarnel::parse_local_time("01/01/2025 00:00:00", "%d/%m/%Y %H:%M:%S").value();
    // One reserved start-up record, then the year.
    for (std::int64_t i = 0; i <= MUESTRAS; ++i) {
      tarnel::DatoT dato;
      dato.temperatura = static_cast<std::int32_t>(2560 + (i * 37) % 1500 - 700);
      dato.temperatura_float = tarnel::temperature_to_float(dato.temperatura);
      dato.humedad = static_cast<std::int32_t>(3000 + (i * 53) % 5000);
      dato.humedad_float = tarnel::humedad_to_float(dato.humedad);
      dato.tiene_humedad_flag = true;
      dato.timestamp = inicio - 60 + i * 60;
      dato.timestamp_real = true;
      d.datos_tree.colocar_cargado(i, dato);
    }
    return d;
  }();
  return device;
}

void BM_ExportarExcel(benchmark::State& state) {
  Dispositivo& device = dispositivo();
  for (auto _ : state) {
    const auto rutas = tarnel::exportar_excel(device, carpeta());
    benchmark::DoNotOptimize(rutas.size());
  }
  state.SetItemsProcessed(state.iterations() * MUESTRAS);
}

// What the "Resumen" sheet adds to the export above, with a threshold history
// (the high limit changed every two weeks, the hysteresis once): the whole
// record read and judged sample by sample by the rules of its time, its
// excursions, monthly rows and excursion rows, each with its number and half
// of them acknowledged, and the sheet itself, written alone (the preparation
// it shares with the month sheets is not timed). Its target: within 10 % of
// the export above.
void BM_HojaResumen(benchmark::State& state) {
  const auto muestras = tarnel::_preparar_muestras_exportables(dispositivo());
  const auto& config = dispositivo().configuracion;
  const std::int64_t inicio = tarnel::parse_local_time("01/01/2025 00:00:00", "%d/%m/%Y %H:%M:%S").value();
  std::vector<tarnel::UmbralesVigentes> cambios;
  for (int quincena = 0; quincena < 26; ++quincena) {
    tarnel::AjustesAlarma ajustes;
    ajustes.histeresis_c = quincena < 13 ? 0.5 : 1.0;
    cambios.push_back({quincena == 0 ? 0 : inicio + quincena * 14 * 86400,
                       config.umbral_alarma_temp_alta + (quincena % 3) * 64, config.umbral_alarma_temp_baja, ajustes});
  }
  const tarnel::TramosUmbrales reglas(cambios);
  const auto ruta = carpeta() / "resumen.xlsx";
  // As the program numbered them, the check-ins seeing every other one a minute late.
  std::vector<tarnel::ExcursionNumerada> numeradas;
  for (const tarnel::Excursion& e : tarnel::LecturasRegistro(muestras).excursiones(reglas)) {
    tarnel::ExcursionNumerada n;
    n.numero = static_cast<std::int64_t>(numeradas.size()) + 1;
    n.clase = tarnel::clase_de(e.tipo);
    const std::int64_t retraso = n.numero % 2 == 0 ? 60 : 0;
    n.registro = tarnel::TramoExcursion{e.inicio + retraso, e.fin, e.extremo};
    if (n.numero % 2 == 0) {
      n.reconocimiento = tarnel::Reconocimiento{e.inicio + 600, "Ana Pérez", "Puerta cerrada",
                                                tarnel::OrigenReconocimiento::ventana, "ana"};
    }
    numeradas.push_back(std::move(n));
  }
  std::size_t excursiones = 0;
  for (auto _ : state) {
    const tarnel::LecturasRegistro lecturas(muestras);
    const auto todas = lecturas.excursiones(reglas);
    const auto por_mes = lecturas.cifras(reglas, tarnel::LecturasRegistro::por_mes);
    tarnel::LibroExcel libro(ruta, ruta);
    const auto formatos = tarnel::FormatosLibro::crear(libro.get());
    tarnel::HojaResumen(libro.agregar_hoja(tarnel::HojaResumen::NOMBRE), formatos, true)
        .escribir({"Bench", "250101000001", inicio, "Tarnel"}, tarnel::HojaResumen::filas(por_mes, 2025, todas, reglas),
                  tarnel::HojaResumen::filas_excursiones(lecturas, todas, 2025, numeradas));
    libro.guardar();
    excursiones = todas.size();
  }
  state.counters["excursiones"] = static_cast<double>(excursiones);
  state.SetItemsProcessed(state.iterations() * MUESTRAS);
}

// The cells of one month as the export writes them, computed beforehand.
struct MesDesnudo {
  std::string hoja;
  std::vector<std::vector<double>> diario;
  std::vector<std::array<std::string, 3>> listado;
};

std::vector<MesDesnudo> celdas_desnudas() {
  std::vector<MesDesnudo> out;
  auto anios = tarnel::_agrupar(tarnel::_preparar_muestras_exportables(dispositivo()));
  for (const auto& [mes, dias] : anios.at(2025)) {
    MesDesnudo m;
    m.hoja = std::string("Mes") + (mes < 10 ? "0" : "") + std::to_string(mes);
    for (const auto& f : tarnel::HojaMes::resumen_diario(dias)) {
      m.diario.push_back({static_cast<double>(f.dia), f.temperatura_max, f.temperatura_min, *f.humedad_max,
                          *f.humedad_min});
    }
    for (const auto* muestra : tarnel::HojaMes::listado(dias, false)) {
      m.listado.push_back({muestra->dato.get_timestamp_string(), muestra->dato.get_temperatura_string(),
                           muestra->dato.get_humedad_string()});
    }
    out.push_back(std::move(m));
  }
  return out;
}

void BM_LibxlsxwriterDesnudo(benchmark::State& state) {
  const auto meses = celdas_desnudas();
  const std::string ruta = (carpeta() / "desnudo.xlsx").string();
  const char* cabecera[] = {"Dia", "T Max", "T Min", "HR Max", "HR Min", "", "Fecha-Hora", "Temperatura", "Humedad"};
  for (auto _ : state) {
    lxw_workbook_options opciones{};
    opciones.constant_memory = LXW_TRUE;
    lxw_workbook* libro = workbook_new_opt(ruta.c_str(), &opciones);
    for (const auto& m : meses) {
      lxw_worksheet* hoja = workbook_add_worksheet(libro, m.hoja.c_str());
      for (lxw_col_t c = 0; c < 9; ++c) {
        worksheet_write_string(hoja, 0, c, cabecera[c], nullptr);
      }
      const std::size_t filas = std::max(m.diario.size(), m.listado.size());
      for (std::size_t i = 0; i < filas; ++i) {
        const auto fila = static_cast<lxw_row_t>(i + 1);
        if (i < m.diario.size()) {
          for (lxw_col_t c = 0; c < 5; ++c) {
            worksheet_write_number(hoja, fila, c, m.diario[i][c], nullptr);
          }
        }
        if (i < m.listado.size()) {
          for (lxw_col_t c = 0; c < 3; ++c) {
            worksheet_write_string(hoja, fila, 6 + c, m.listado[i][c].c_str(), nullptr);
          }
        }
      }
    }
    workbook_close(libro);
  }
  state.SetItemsProcessed(state.iterations() * MUESTRAS);
}

BENCHMARK(BM_LibxlsxwriterDesnudo)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportarExcel)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HojaResumen)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // As the program runs: the desktop's locale, and a zone with daylight saving.
  setenv("TZ", "Europe/Madrid", 0);
  tzset();
  std::setlocale(LC_ALL, "");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

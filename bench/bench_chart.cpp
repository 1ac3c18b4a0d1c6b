// The chart's series from a million-sample temperature-and-humidity tree:
// a full-width "Todo" view built from scratch, each column's mean, lowest and
// highest sample (target 20 ms and 2.5 × the bare walk), against a bare walk
// of the same tree reading one field per sample in the same run; the step
// that follows a download: one fast batch of 234 new samples; and the
// picture of that view: its figure (axes, title, legend) painted full-HD.

#include <benchmark/benchmark.h>

#include <cstdint>

#include <QImage>

#include "benchmarks_qt.h"
#include "chart/ChartFigure.h"
#include "chart/ChartPainter.h"
#include "chart/ChartView.h"
#include "chart/SeriesReducer.h"
#include "model/DatosTree.h"
#include "support/muestras.h"

namespace {

using namespace tarnel;

constexpr std::int64_t T0 = 1742216400;
constexpr std::int64_t MUESTRAS = 1000000;
constexpr int COLUMNAS = 1920;  // a chart across a full-HD screen
constexpr std::int64_t LOTE = 234;
const SeriesReducer::Thresholds kUmbrales{3840, 0};

DatoT muestra(std::int64_t posicion) {
  // A daily swing with a few excursions, every minute.
  const auto raw = static_cast<std::int32_t>(2560 + (posicion % 1440) - 200);
  return test::muestra(raw, T0 + 60 * posicion, true, static_cast<std::int32_t>(4000 + posicion % 2000));
}

DatosTree& arbol() {
  static DatosTree tree = [] {
    DatosTree t;
    for (std::int64_t p = 0; p < MUESTRAS; ++p) {
      t.agregar_dato(muestra(p), p);
    }
    return t;
  }();
  return tree;
}

void BM_RecorridoDesnudo(benchmark::State& state) {
  const DatosTree& tree = arbol();
  for (auto _ : state) {
    std::int64_t suma = 0;
    tree.tree().for_each([&suma](std::int64_t, const DatoT& d) {
      suma += d.temperatura;
      return true;
    });
    benchmark::DoNotOptimize(suma);
  }
}
BENCHMARK(BM_RecorridoDesnudo)->Unit(benchmark::kMillisecond);

void BM_SerieTodoDesdeCero(benchmark::State& state) {
  DatosTree& tree = arbol();
  const ChartView view = chart_range_view(ChartRange::todo, *SeriesReducer::extent(tree), COLUMNAS);
  std::size_t puntos = 0;
  for (auto _ : state) {
    SeriesReducer reducer;
    reducer.update(tree, view, kUmbrales, true);
    const ReducedSeries series = reducer.series();
    puntos = series.temperature.empty() ? 0 : series.temperature.front().size();
    benchmark::DoNotOptimize(series);
  }
  state.counters["puntos_temperatura"] = static_cast<double>(puntos);
}
BENCHMARK(BM_SerieTodoDesdeCero)->Unit(benchmark::kMillisecond);

// One batch appended to the tree and the chart brought up to date, "24 h" view.
void BM_SeguirLote(benchmark::State& state) {
  DatosTree tree = arbol();
  SeriesReducer reducer;
  const auto vista = [&tree] { return chart_range_view(ChartRange::dia, *SeriesReducer::extent(tree), COLUMNAS); };
  reducer.update(tree, vista(), kUmbrales, true);
  auto siguiente = static_cast<std::int64_t>(tree.size());
  for (auto _ : state) {
    state.PauseTiming();
    for (std::int64_t i = 0; i < LOTE; ++i, ++siguiente) {
      tree.agregar_dato(muestra(siguiente), siguiente);
    }
    state.ResumeTiming();
    reducer.update(tree, vista(), kUmbrales, true);
    benchmark::DoNotOptimize(reducer.series());
  }
  state.counters["reconstrucciones"] = static_cast<double>(reducer.rebuilds());
}
BENCHMARK(BM_SeguirLote)->Unit(benchmark::kMicrosecond);

// The reduced "Todo" view made a figure and painted on a full-HD image.
void BM_DibujoTodo(benchmark::State& state) {
  DatosTree& tree = arbol();
  const ChartPainter painter;
  const QSize size(1920, 1000);
  const int columns = static_cast<int>(painter.plot_width(QRectF(QPointF(0, 0), QSizeF(size)), true));
  const ChartView view = chart_range_view(ChartRange::todo, *SeriesReducer::extent(tree), columns);
  SeriesReducer reducer;
  reducer.update(tree, view, kUmbrales, true);
  const ReducedSeries series = reducer.series();
  for (auto _ : state) {
    const ChartFigure figure = make_chart_figure({"Cámara 1", kUmbrales.alta, kUmbrales.baja, true}, view, series,
                                                 reducer.column_width(), ChartPainter::time_lines(columns));
    const QImage image = painter.image(figure, size);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_DibujoTodo)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return tarnel::bench::ejecutar_con_qt(argc, argv); }

/*
 * Runs Google Benchmark from start to shutdown within the lifetime of one QApplication.
 */
#include "benchmarks_qt.h"

#include <benchmark/benchmark.h>

#include <QApplication>

namespace tarnel::bench {

int ejecutar_con_qt(int argc, char** argv, const std::function<void()>& al_terminar) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // Built after the platform variable is set, and first to take Qt's own options out of argv.
  const QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (al_terminar) {
    al_terminar();
  }
  return 0;
}

}  // namespace tarnel::bench

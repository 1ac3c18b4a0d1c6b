#pragma once
// "Ver gráfica": the chart of one device in a window of its own over the main
// window, which stays usable beside it (not modal).

#include <optional>

#include <QDialog>
#include <QVBoxLayout>

#include "foundations/Mac.h"
#include "storage/MapaStore.h"
#include "ui/chart/HistoryChart.h"

namespace tarnel {

class ChartDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int WIDTH = 900;
  static constexpr int HEIGHT = 560;

  ChartDialog(MapaStore& store, QWidget& owner);

  // Shows that device, titled with its name.
  void show_device(const Mac& mac);
  HistoryChart& chart() { return chart_; }

 private:
  MapaStore& store_;
  QVBoxLayout layout_{this};
  HistoryChart chart_;
};

}  // namespace tarnel

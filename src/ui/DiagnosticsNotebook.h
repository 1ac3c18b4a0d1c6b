#pragma once
// The notebook under the device card in debug mode: "Lecturas", the readings
// of the selected device, "Log", the live log, and "Gráfica", the chart of
// the selected device.

#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>

#include "storage/MapaStore.h"

#include "ui/LogView.h"
#include "ui/ReadingsTableModel.h"
#include "ui/chart/HistoryChart.h"

namespace tarnel {

class DiagnosticsNotebook : public QTabWidget {
  Q_OBJECT

 public:
  static constexpr int HEIGHT = 245;
  static constexpr int MINIMUM_HEIGHT = 180;

  explicit DiagnosticsNotebook(MapaStore& store, QWidget* parent = nullptr);

  ReadingsTableModel& readings() { return model_; }
  const QTableView& readings_view() const { return table_; }
  LogView& log_view() { return log_; }
  HistoryChart& chart() { return chart_; }

 private:
  ReadingsTableModel model_;
  QWidget readings_page_;
  QVBoxLayout readings_layout_{&readings_page_};
  QTableView table_;
  QWidget log_page_;
  QVBoxLayout log_layout_{&log_page_};
  LogView log_;
  QWidget chart_page_;
  QVBoxLayout chart_layout_{&chart_page_};
  HistoryChart chart_;
};

}  // namespace tarnel

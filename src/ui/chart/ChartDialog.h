#pragma once
// "Ver gráfica": the chart of one device in a window of its own beside the
// main window, which stays usable (not modal) and in sight: the dialog opens
// offset from it, never wider or taller than the screen's free area.

#include <optional>

#include <QDialog>
#include <QMargins>
#include <QRect>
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
  // From the main window's top-left corner.
  static constexpr int OFFSET = 48;

  ChartDialog(MapaStore& store, QWidget& owner);

  // Shows that device, titled with its name.
  void show_device(const Mac& mac);
  // Sizes and places the dialog for the owner's frame on the screen it is on.
  void place_beside_owner();
  HistoryChart& chart() { return chart_; }

  // The dialog's inner geometry: WIDTH × HEIGHT or what `available` holds
  // with the window manager's `frame` around it, OFFSET from `owner`'s
  // corner, moved back inside `available` where it would leave it.
  static QRect placement(const QRect& owner, const QRect& available, const QMargins& frame);

 private:
  MapaStore& store_;
  QWidget& owner_;
  QVBoxLayout layout_{this};
  HistoryChart chart_;
};

}  // namespace tarnel

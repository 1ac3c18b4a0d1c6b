#pragma once
// The chart of one device's record in the window: the range buttons over a
// canvas that draws the device's figure (src/chart): title with the logger
// and the period shown, legend, temperature on the left axis, relative
// humidity on a right axis for a temperature-and-humidity logger, both
// thresholds dashed with their values, excursions shaded, sensor diagnostic
// codes as marks along the bottom, a time axis in local time. The range
// buttons pick the stretch shown with the newest sample at the right; the
// wheel zooms and a drag pans the time axis, a double-click goes back to the
// range. The context menu saves or copies the picture.
//
// The series drawn come from a SeriesReducer (one entry per pixel column),
// brought up to date on each refresh under the store's lock; while only new
// samples arrive that costs a walk over them alone. A chart that is not
// shown does no work and catches up when it is shown again.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

#include <QHBoxLayout>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include "chart/ChartFigure.h"
#include "chart/ChartPainter.h"
#include "chart/ChartView.h"
#include "chart/SeriesReducer.h"
#include "foundations/Mac.h"
#include "storage/MapaStore.h"
#include "ui/chart/ChartCanvas.h"

namespace tarnel {

class HistoryChart : public QWidget {
  Q_OBJECT

 public:
  explicit HistoryChart(MapaStore& store, QWidget* parent = nullptr);
  ~HistoryChart() override;
  HistoryChart(const HistoryChart&) = delete;
  HistoryChart& operator=(const HistoryChart&) = delete;

  // The device shown (nothing: an empty chart), then a refresh.
  void show_device(const std::optional<Mac>& mac);
  std::optional<Mac> device() const { return mac_; }
  // Re-reads the device: new samples, thresholds, type, name.
  void refresh();

  void set_range(ChartRange range);
  ChartRange range() const { return range_; }
  // Zoom of the time axis by `factor` (below 1 shows less) around a time.
  void zoom(double factor, std::int64_t around);
  // Moves the time axis by that many seconds (positive: later).
  void pan(std::int64_t seconds);
  // Back to the chosen range, following the newest sample.
  void reset_view();
  // The time shown at a pixel column of the canvas.
  std::int64_t time_at(double canvas_x) const;

  // "{time}\n{temperature}[\n{humidity}]" of the sample nearest to `time`
  // within `radius` seconds, in the texts the device panel uses; empty when none.
  QString tooltip_text(std::int64_t time, double radius) const;

  // "{nombre} - {desde AAAA-MM-DD} a {hasta AAAA-MM-DD}.png" in the export folder.
  std::filesystem::path default_image_path() const;
  // The figure as the canvas shows it, title and legend included.
  QImage image() const;
  // A PNG of it, written through a temporary file; throws on failure.
  void save_image(const std::filesystem::path& path);
  // "Guardar imagen…": asks for a path and saves, telling the user of a failure.
  void ask_and_save_image();
  // "Copiar imagen": the same picture on the clipboard.
  void copy_image();

  const ChartFigure& figure() const { return figure_; }
  // Where the canvas draws the plot.
  QRectF plot_area() const;
  ChartCanvas& canvas() { return canvas_; }
  QPushButton& range_button(ChartRange range);
  QMenu& context_menu() { return context_menu_; }
  const SeriesReducer& reducer() const { return reducer_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Shown {
    ChartView view;
    SeriesReducer::Thresholds thresholds;
    bool with_humidity = false;
    std::optional<ChartExtent> extent;
  };

  int columns(bool with_humidity) const;
  ChartView current_view(const ChartExtent& extent, bool with_humidity) const;
  void show_tooltip(QPointF at, QPoint global);

  MapaStore& store_;
  std::optional<Mac> mac_;
  ChartRange range_ = ChartRange::dia;
  // The stretch zoomed or panned to; nothing follows the range.
  std::optional<ChartView> custom_view_;
  std::optional<Shown> shown_;
  bool stale_ = true;
  SeriesReducer reducer_;
  // The device last reduced, held so that its tree outlives the reducer's view of it.
  MapaStore::DispositivoPtr reduced_device_;
  ChartPainter painter_;
  ChartFigure figure_;

  QVBoxLayout layout_{this};
  QHBoxLayout buttons_;
  std::array<QPushButton*, CHART_RANGES.size()> range_buttons_{};
  ChartCanvas canvas_;
  QMenu context_menu_;
};

}  // namespace tarnel

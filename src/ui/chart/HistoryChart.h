#pragma once
// The chart of one device's record: temperature on the left axis, relative
// humidity on a right axis (0–100 %) for a temperature-and-humidity logger,
// both thresholds as dashed lines, excursions shaded, sensor diagnostic codes
// as marks along the bottom, a time axis in local time. The range buttons
// pick the stretch shown with the newest sample at the right; the wheel zooms
// and a drag pans the time axis, a double-click goes back to the range.
//
// The series drawn come from a SeriesReducer (at most two points per pixel
// column), brought up to date on each refresh under the store's lock; while
// only new samples arrive that costs a walk over them alone. A chart that is
// not shown does no work and catches up when it is shown again.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <QAreaSeries>
#include <QChart>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QScatterSeries>
#include <QString>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QWidget>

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
  // Re-reads the device: new samples, thresholds, type.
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

  // "{nombre} - {AAAA-MM-DD}.png" in the export folder, today's local date.
  std::filesystem::path default_image_path() const;
  // A PNG of what the canvas shows, written through a temporary file; throws on failure.
  void save_image(const std::filesystem::path& path);
  // "Guardar imagen…": asks for a path and saves, telling the user of a failure.
  void ask_and_save_image();

  ChartCanvas& canvas() { return canvas_; }
  QChart& chart() { return *chart_; }
  const QDateTimeAxis& time_axis() const { return *time_axis_; }
  const QValueAxis& temperature_axis() const { return *temperature_axis_; }
  // Absent unless the device measures humidity.
  const QValueAxis* humidity_axis() const { return humidity_axis_; }
  const QLineSeries& high_threshold_line() const { return *high_line_; }
  const QLineSeries& low_threshold_line() const { return *low_line_; }
  const QScatterSeries& diagnostic_marks() const { return *diagnostics_; }
  const QAreaSeries& high_excursions() const { return *high_shade_; }
  const QAreaSeries& low_excursions() const { return *low_shade_; }
  // The series that hold points now, one per run of the record.
  std::vector<const QLineSeries*> temperature_runs() const;
  std::vector<const QLineSeries*> humidity_runs() const;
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

  int columns() const;
  ChartView current_view(const ChartExtent& extent) const;
  void apply(const ReducedSeries& series, const Shown& shown);
  void set_humidity_axis(bool present);
  QLineSeries* run_series(std::vector<QLineSeries*>& pool, std::size_t index, QAbstractAxis* value_axis,
                          const QColor& tint);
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

  QVBoxLayout layout_{this};
  QHBoxLayout buttons_;
  std::array<QPushButton*, CHART_RANGES.size()> range_buttons_{};
  QChart* chart_;  // owned by the canvas
  ChartCanvas canvas_;
  QDateTimeAxis* time_axis_;
  QValueAxis* temperature_axis_;
  QValueAxis* humidity_axis_ = nullptr;
  QValueAxis* shade_axis_;
  QAreaSeries* high_shade_;
  QAreaSeries* low_shade_;
  QLineSeries* high_line_;
  QLineSeries* low_line_;
  QScatterSeries* diagnostics_;
  std::vector<QLineSeries*> temperature_pool_;
  std::vector<QLineSeries*> humidity_pool_;
  std::size_t temperature_used_ = 0;
  std::size_t humidity_used_ = 0;
  QMenu context_menu_;
};

}  // namespace tarnel

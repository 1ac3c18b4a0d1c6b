/*
 * Draws a device's temperature and humidity history with thresholds, excursions and diagnostic
 * marks, and lets the user zoom, pan, inspect and save it. Every change of device, range, view or
 * size ends in refresh(), which reduces the samples to the plot's pixel columns under the store's
 * lock and hands the result to apply(). custom_view_ holds a zoomed or panned stretch and
 * overrides range_ until it is reset. shown_ records what was last drawn and is the basis for
 * zooming, panning and tooltips.
 */
#include "ui/chart/HistoryChart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include <QDateTime>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QToolTip>

#include "alarms/AlmacenAlarmas.h"
#include "foundations/FicheroTemporal.h"
#include "foundations/folders.h"
#include "foundations/readings.h"
#include "foundations/time_texts.h"
#include "reports/nombre_fichero.h"
#include "ui/MainWindow.h"
#include "ui/palette.h"
#include "ui/style_names.h"

namespace tarnel {

namespace {

// One notch forward leaves 80 % of the span and two leave 64 %; one notch back widens it to 125 %.
constexpr double kZoomPerNotch = 0.8;
// zoom() keeps the span between ten minutes and about twenty years.
constexpr std::int64_t kNarrowestSpan = 600;
constexpr std::int64_t kWidestSpan = std::int64_t{20} * 366 * 24 * 3600;
// How far from the pointer, in pixels, the tooltip looks for a sample.
constexpr double kTooltipPixels = 8.0;
constexpr int kShadeAlpha = 0x38;

// QDateTimeAxis places points by milliseconds since the epoch, while the samples carry seconds.
qreal ms(std::int64_t seconds) { return static_cast<qreal>(seconds) * 1000.0; }

QString utf8(const std::string& text) { return QString::fromStdString(text); }

QColor colour(std::string_view name, int alpha = 255) {
  QColor c = palette::to_qcolor(name);
  c.setAlpha(alpha);
  return c;
}

constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;

// The labels follow the visible span, not the chosen range: 24 hours gives "HH:mm", 7 days "dd/MM
// HH:mm" and 30 days "dd/MM". Zooming changes them too.
QString time_format(std::int64_t span) {
  if (span <= 36 * kHour) {
    return QStringLiteral("HH:mm");
  }
  if (span <= 10 * kDay) {
    return QStringLiteral("dd/MM HH:mm");
  }
  if (span <= 400 * kDay) {
    return QStringLiteral("dd/MM");
  }
  return QStringLiteral("MM/yyyy");
}

QLineSeries* shade_edge(QAreaSeries& area) {
  // Children of the area, so that they go with it.
  return new QLineSeries(&area);
}

}  // namespace

// The raw pointers are owned by Qt: canvas_ takes the chart, and the chart takes each axis and
// series added to it.
HistoryChart::HistoryChart(MapaStore& store, QWidget* parent)
    : QWidget(parent),
      store_(store),
      chart_(new QChart),
      canvas_(chart_),
      time_axis_(new QDateTimeAxis),
      temperature_axis_(new QValueAxis),
      shade_axis_(new QValueAxis),
      high_shade_(new QAreaSeries),
      low_shade_(new QAreaSeries),
      high_line_(new QLineSeries),
      low_line_(new QLineSeries),
      diagnostics_(new QScatterSeries) {
  layout_.setContentsMargins(0, 0, 0, 0);
  layout_.setSpacing(4);
  buttons_.setContentsMargins(8, 6, 8, 0);
  buttons_.setSpacing(6);
  for (std::size_t i = 0; i < CHART_RANGES.size(); ++i) {
    const ChartRange range = CHART_RANGES[i];
    auto* button = new QPushButton(utf8(std::string(chart_range_label(range))), this);
    button->setObjectName(style_names::CHART_RANGE_BUTTON);
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QPushButton::clicked, this, [this, range] { set_range(range); });
    buttons_.addWidget(button);
    range_buttons_[i] = button;
  }
  buttons_.addStretch(1);
  layout_.addLayout(&buttons_);
  layout_.addWidget(&canvas_, 1);

  chart_->legend()->hide();
  chart_->setBackgroundRoundness(0);
  chart_->setMargins(QMargins(4, 4, 4, 4));
  chart_->setBackgroundBrush(colour(palette::SURFACE));

  time_axis_->setTickCount(7);
  chart_->addAxis(time_axis_, Qt::AlignBottom);
  temperature_axis_->setTitleText(QStringLiteral("Temperatura (°C)"));
  temperature_axis_->setLabelFormat(QStringLiteral("%.1f"));
  chart_->addAxis(temperature_axis_, Qt::AlignLeft);
  // A hidden axis from 0 to 1 lets the shades fill the full height whatever the temperature range
  // is.
  shade_axis_->setRange(0.0, 1.0);
  shade_axis_->setVisible(false);
  chart_->addAxis(shade_axis_, Qt::AlignRight);

  // Shades first: the lines are drawn over them.
  for (auto [area, tint] : {std::pair{high_shade_, palette::RED}, std::pair{low_shade_, palette::BLUE}}) {
    area->setUpperSeries(shade_edge(*area));
    area->setLowerSeries(shade_edge(*area));
    area->setBrush(colour(tint, kShadeAlpha));
    area->setPen(Qt::NoPen);
    chart_->addSeries(area);
    // A series can be attached to an axis only after both are in the chart, so adding comes first
    // here and below.
    area->attachAxis(time_axis_);
    area->attachAxis(shade_axis_);
  }
  for (auto [line, tint] : {std::pair{high_line_, palette::RED}, std::pair{low_line_, palette::BLUE}}) {
    QPen pen(colour(tint));
    pen.setStyle(Qt::DashLine);
    pen.setWidthF(1.2);
    line->setPen(pen);
    chart_->addSeries(line);
    line->attachAxis(time_axis_);
    line->attachAxis(temperature_axis_);
  }
  diagnostics_->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
  diagnostics_->setMarkerSize(7.0);
  diagnostics_->setColor(colour(palette::MUTED));
  diagnostics_->setBorderColor(colour(palette::MUTED));
  chart_->addSeries(diagnostics_);
  diagnostics_->attachAxis(time_axis_);
  diagnostics_->attachAxis(temperature_axis_);

  connect(&canvas_, &ChartCanvas::wheel_turned, this, [this](double notches, QPointF at) {
    zoom(std::pow(kZoomPerNotch, notches), time_at(at.x()));
  });
  connect(&canvas_, &ChartCanvas::dragged, this, [this](double dx) {
    if (!shown_) {
      return;
    }
    const double width = std::max(1.0, chart_->plotArea().width());
    // Dragging right moves the view back in time: 100 pixels on an 800-pixel plot of 24 hours is
    // -100 / 800 * 86,400 = -10,800 seconds, three hours earlier.
    pan(static_cast<std::int64_t>(std::llround(-dx / width * static_cast<double>(shown_->view.span()))));
  });
  connect(&canvas_, &ChartCanvas::double_clicked, this, [this] { reset_view(); });
  connect(&canvas_, &ChartCanvas::hovered, this, [this](QPointF at, QPoint global) { show_tooltip(at, global); });
  connect(&canvas_, &ChartCanvas::left, this, [] { QToolTip::hideText(); });

  context_menu_.setObjectName(style_names::MORE_MENU);
  connect(context_menu_.addAction(QStringLiteral("Guardar imagen…")), &QAction::triggered, this,
          [this] { ask_and_save_image(); });
  canvas_.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&canvas_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { context_menu_.popup(canvas_.mapToGlobal(at)); });

  // The widget is not visible yet, so this checks the button and leaves the drawing to showEvent.
  set_range(ChartRange::dia);
}

HistoryChart::~HistoryChart() = default;

// Another device, or none, drops the zoom and the reducer's state, which belongs to the previous
// tree. The same device keeps both, so calling again only takes up new samples.
void HistoryChart::show_device(const std::optional<Mac>& mac) {
  const bool same = mac && mac_ && mac->to_long() == mac_->to_long();
  if (!same && (mac || mac_)) {
    mac_ = mac;
    custom_view_.reset();
    reducer_ = SeriesReducer{};
    reduced_device_.reset();
  }
  refresh();
}

void HistoryChart::set_range(ChartRange range) {
  range_ = range;
  custom_view_.reset();
  for (std::size_t i = 0; i < CHART_RANGES.size(); ++i) {
    range_buttons_[i]->setChecked(CHART_RANGES[i] == range);
  }
  refresh();
}

QPushButton& HistoryChart::range_button(ChartRange range) {
  // The search relies on CHART_RANGES holding every ChartRange; a new value missing there would
  // give an index one past the last button.
  const auto at = std::find(CHART_RANGES.begin(), CHART_RANGES.end(), range) - CHART_RANGES.begin();
  return *range_buttons_[static_cast<std::size_t>(at)];
}

// A plot narrower than 50 pixels counts as not laid out. The estimate is then the canvas less 120
// pixels, at least 300: a canvas of 900 gives 780 and one of 400 gives 300.
int HistoryChart::columns() const {
  const auto plot = static_cast<int>(chart_->plotArea().width());
  // Before the first layout the plot area is not known yet.
  return plot >= 50 ? plot : std::max(300, canvas_.width() - 120);
}

ChartView HistoryChart::current_view(const ChartExtent& extent) const {
  if (custom_view_) {
    ChartView view = *custom_view_;
    // Resizing changes only the number of columns; a zoomed stretch keeps its times.
    view.columns = columns();
    return view;
  }
  return chart_range_view(range_, extent, columns());
}

// While hidden, this only sets stale_, and showEvent does the work later, so updates of a chart
// nobody sees cost nothing.
void HistoryChart::refresh() {
  if (!isVisible()) {
    stale_ = true;
    return;
  }
  stale_ = false;
  Shown shown;
  ReducedSeries series;
  const MapaStore::DispositivoPtr device = mac_ ? store_.obtener(*mac_) : nullptr;
  if (device != reduced_device_) {
    // Another object under the same identifier (deleted, moved): its tree is another.
    reducer_ = SeriesReducer{};
    reduced_device_ = device;
  }
  // With no samples to set the right edge, the view ends at the present.
  const std::int64_t now = timestamp_now();
  AjustesAlarma ajustes;
  if (device) {
    // Read before the store is locked, so the lock is not held during this reading.
    try {
      ajustes = AlmacenAlarmas(store_.ruta_bd()).ajustes(device->get_mac());
    } catch (const std::exception&) {
      // Unreadable settings: the defaults, as for a device that has none stored.
    }
  }
  if (device) {
    // Configuration and tree are read under one lock, so thresholds and samples belong together.
    // It ends before apply(), which works on the copied series.
    const auto lock = store_.bloquear();
    const Configuracion& cfg = device->configuracion;
    shown.thresholds = UmbralesExcursion::de(cfg, ajustes);
    shown.with_humidity = cfg.es_dispositivo_temp_hum();
    shown.extent = SeriesReducer::extent(device->datos_tree);
    shown.view = current_view(shown.extent.value_or(ChartExtent{now, now}));
    if (shown.extent) {
      reducer_.update(device->datos_tree, shown.view, shown.thresholds, shown.with_humidity);
      series = reducer_.series();
    }
  } else {
    shown.view = current_view(ChartExtent{now, now});
  }
  apply(series, shown);
  // Stored even when there is nothing to draw, so zooming and panning also work on an empty chart.
  shown_ = shown;
}

// Series are reused from one refresh to the next instead of being added and removed each time. A
// missing one is appended to the pool, so the indexes must be asked for in order from 0.
QLineSeries* HistoryChart::run_series(std::vector<QLineSeries*>& pool, std::size_t index, QAbstractAxis* value_axis,
                                      const QColor& tint) {
  if (index < pool.size()) {
    return pool[index];
  }
  auto* series = new QLineSeries;
  QPen pen(tint);
  pen.setWidthF(1.5);
  series->setPen(pen);
  series->setColor(tint);
  series->setMarkerSize(4.0);
  chart_->addSeries(series);
  series->attachAxis(time_axis_);
  series->attachAxis(value_axis);
  pool.push_back(series);
  return series;
}

void HistoryChart::set_humidity_axis(bool present) {
  // The pointer doubles as the state: an axis exists exactly while humidity is shown.
  if (present == (humidity_axis_ != nullptr)) {
    return;
  }
  if (present) {
    humidity_axis_ = new QValueAxis;
    humidity_axis_->setRange(0.0, 100.0);
    humidity_axis_->setLabelFormat(QStringLiteral("%.0f"));
    humidity_axis_->setTitleText(QStringLiteral("Humedad relativa (%)"));
    chart_->addAxis(humidity_axis_, Qt::AlignRight);
    return;
  }
  // removeSeries and removeAxis hand ownership back to the caller, so the unique_ptrs do the
  // deleting. The pool has to be emptied as well: its series were attached to the axis that goes,
  // and later ones must be made for the new axis.
  for (QLineSeries* series : humidity_pool_) {
    chart_->removeSeries(series);
    std::unique_ptr<QLineSeries> gone(series);
  }
  humidity_pool_.clear();
  humidity_used_ = 0;
  chart_->removeAxis(humidity_axis_);
  std::unique_ptr<QValueAxis> gone(humidity_axis_);
  humidity_axis_ = nullptr;
}

// Puts reduced data on the chart. The order matters: the temperature runs and thresholds set `low`
// and `high`, these set the axis range, and the diagnostic marks are placed from that range.
void HistoryChart::apply(const ReducedSeries& series, const Shown& shown) {
  const ChartView& view = shown.view;
  time_axis_->setFormat(time_format(view.span()));
  time_axis_->setRange(QDateTime::fromSecsSinceEpoch(view.from), QDateTime::fromSecsSinceEpoch(view.to));
  set_humidity_axis(shown.with_humidity);

  // Infinities mean that no value has been seen; if they survive samples and thresholds, the axis
  // falls back to 0 to 30.
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  const auto fill = [&](std::vector<QLineSeries*>& pool, std::size_t& used, const std::vector<ChartRun>& runs,
                        QAbstractAxis* axis, std::string_view tint, bool ranges) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
      QList<QPointF> points;
      points.reserve(static_cast<qsizetype>(runs[i].size()));
      for (const ChartPoint& p : runs[i]) {
        points.append(QPointF(ms(p.time), p.value));
        // Only temperatures stretch the range, since humidity has its fixed axis of 0 to 100.
        if (ranges) {
          low = std::min(low, p.value);
          high = std::max(high, p.value);
        }
      }
      QLineSeries* line = run_series(pool, i, axis, colour(tint));
      line->replace(points);
      // A sample alone between two gaps has no line to be part of.
      line->setPointsVisible(points.size() == 1);
    }
    // Runs left over from the previous drawing are emptied but kept for reuse: going from 5 runs
    // to 3 clears entries 3 and 4.
    for (std::size_t i = runs.size(); i < used; ++i) {
      pool[i]->clear();
    }
    used = runs.size();
  };
  fill(temperature_pool_, temperature_used_, series.temperature, temperature_axis_, palette::ACCENT, true);
  if (humidity_axis_ != nullptr) {
    fill(humidity_pool_, humidity_used_, series.humidity, humidity_axis_, palette::NAVY_2, false);
  }

  // A chosen device shows its threshold lines even before it has samples.
  const bool has_thresholds = shown.extent.has_value() || mac_.has_value();
  const double alta = temperature_to_float(shown.thresholds.alta);
  const double baja = temperature_to_float(shown.thresholds.baja);
  if (has_thresholds) {
    low = std::min(low, baja);
    high = std::max(high, alta);
  }
  if (!std::isfinite(low) || !std::isfinite(high)) {
    low = 0.0;
    high = 30.0;
  }
  // A range of 2 to 8 would get 0.3 of padding and is raised to 0.5, giving 1.5 to 8.5; a spread
  // of 40 gets 2. A flat record thus still has an axis with some height.
  const double pad = std::max(0.5, (high - low) * 0.05);
  temperature_axis_->setRange(low - pad, high + pad);

  const auto level = [&view](double value) { return QList<QPointF>{{ms(view.from), value}, {ms(view.to), value}}; };
  high_line_->replace(has_thresholds ? level(alta) : QList<QPointF>{});
  low_line_->replace(has_thresholds ? level(baja) : QList<QPointF>{});

  QList<QPointF> marks;
  // The marks carry only a time, so they sit on the lower edge of the temperature axis.
  for (const std::int64_t t : series.diagnostics) {
    marks.append(QPointF(ms(t), low - pad));
  }
  diagnostics_->replace(marks);

  // Each span widened by half a column each way, so that a lone sample still shows.
  const double half = reducer_.column_width() * 500.0;
  QList<QPointF> high_steps;
  QList<QPointF> low_steps;
  for (const ExcursionSpan& span : series.excursions) {
    QList<QPointF>& steps = span.high ? high_steps : low_steps;
    const qreal from = ms(span.from) - half;
    const qreal to = ms(span.to) + half;
    // Each span draws a box from 0 up to 1 and back to 0. One series holds all boxes of a kind,
    // and between them it runs along 0, where the area has no height.
    steps << QPointF(from, 0.0) << QPointF(from, 1.0) << QPointF(to, 1.0) << QPointF(to, 0.0);
  }
  high_shade_->upperSeries()->replace(high_steps);
  low_shade_->upperSeries()->replace(low_steps);
  high_shade_->lowerSeries()->replace(level(0.0));
  low_shade_->lowerSeries()->replace(level(0.0));

  chart_->setTitle(series.temperature.empty() && series.humidity.empty() ? QStringLiteral("Sin muestras") : QString());
}

// The pool may be longer than the last drawing; entries past temperature_used_ are empty
// leftovers.
std::vector<const QLineSeries*> HistoryChart::temperature_runs() const {
  return {temperature_pool_.begin(), temperature_pool_.begin() + static_cast<std::ptrdiff_t>(temperature_used_)};
}

std::vector<const QLineSeries*> HistoryChart::humidity_runs() const {
  return {humidity_pool_.begin(), humidity_pool_.begin() + static_cast<std::ptrdiff_t>(humidity_used_)};
}

// Scales the span while the time `around` keeps its place on screen. For a view of 0 to 10,000
// with `around` 2,500 and factor 0.8, the span is 8,000 and the share 0.25, so the new view is 500
// to 8,500. The share is clamped because the pointer may be over the margins.
void HistoryChart::zoom(double factor, std::int64_t around) {
  if (!shown_) {
    return;
  }
  const ChartView& base = shown_->view;
  const double span = std::clamp(static_cast<double>(base.span()) * factor, static_cast<double>(kNarrowestSpan),
                                 static_cast<double>(kWidestSpan));
  const double share = base.span() > 0 ? static_cast<double>(around - base.from) / static_cast<double>(base.span())
                                       : 1.0;
  ChartView view = base;
  view.from = around - static_cast<std::int64_t>(std::llround(span * std::clamp(share, 0.0, 1.0)));
  view.to = view.from + static_cast<std::int64_t>(std::llround(span));
  custom_view_ = view;
  refresh();
}

// Shifts both ends equally, so the span stays the same; the view may run past either end of the
// record.
void HistoryChart::pan(std::int64_t seconds) {
  if (!shown_ || seconds == 0) {
    return;
  }
  ChartView view = shown_->view;
  view.from += seconds;
  view.to += seconds;
  custom_view_ = view;
  refresh();
}

void HistoryChart::reset_view() {
  custom_view_.reset();
  refresh();
}

// Linear across the plot: with its left edge at 60 and a width of 800, x = 260 lies a quarter into
// the span. Points beside the plot give times outside the view.
std::int64_t HistoryChart::time_at(double canvas_x) const {
  if (!shown_) {
    return 0;
  }
  const QRectF plot = chart_->plotArea();
  const double share = plot.width() > 0 ? (canvas_x - plot.left()) / plot.width() : 0.0;
  return shown_->view.from + static_cast<std::int64_t>(std::llround(share * static_cast<double>(shown_->view.span())));
}

QString HistoryChart::tooltip_text(std::int64_t time, double radius) const {
  if (!mac_ || !reduced_device_) {
    return {};
  }
  // `dato` points into the tree, so the lock has to last until its texts have been copied.
  const auto lock = store_.bloquear();
  const DatosTree& tree = reduced_device_->datos_tree;
  const auto position = reducer_.nearest_position(tree, time, radius);
  const DatoT* dato = position ? tree.obtener(*position) : nullptr;
  if (dato == nullptr) {
    return {};
  }
  QString text = utf8(dato->get_timestamp_string()) + QLatin1Char('\n') +
                 utf8(MainWindow::_clean_temperature(dato->get_temperatura_string()));
  if (shown_ && shown_->with_humidity) {
    if (const std::string humidity = dato->get_humedad_string(); !humidity.empty()) {
      text += QLatin1Char('\n') + utf8(humidity);
    }
  }
  return text;
}

void HistoryChart::show_tooltip(QPointF at, QPoint global) {
  const QRectF plot = chart_->plotArea();
  QString text;
  if (shown_ && plot.contains(at) && plot.width() > 0) {
    // The pixel radius becomes a time: 24 hours over 800 pixels is 108 seconds per pixel, so 8
    // pixels reach 864 seconds. Zooming in therefore makes the search stricter.
    const double seconds_per_pixel = static_cast<double>(shown_->view.span()) / plot.width();
    text = tooltip_text(time_at(at.x()), kTooltipPixels * seconds_per_pixel);
  }
  if (text.isEmpty()) {
    QToolTip::hideText();
  } else {
    QToolTip::showText(global, text, &canvas_);
  }
}

std::filesystem::path HistoryChart::default_image_path() const {
  std::string nombre = "Tarnel";
  if (const auto device = mac_ ? store_.obtener(*mac_) : nullptr) {
    // The lock covers only the reading of the device's name; without a device the file name starts
    // with "Tarnel".
    const auto lock = store_.bloquear();
    nombre = nombre_base_exportacion(*device);
  }
  const std::string date = format_local_time(timestamp_now(), "%Y-%m-%d").value_or("");
  return documents_tarnel_dir() / path_from_text(nombre + " - " + date + ".png");
}

// Saves the canvas as it looks now, at its current size. The image goes to a temporary file that
// is confirmed only after a complete write; failure throws, so callers must catch.
void HistoryChart::save_image(const std::filesystem::path& path) {
  const QImage image = canvas_.grab().toImage();
  FicheroTemporal temporal(path);
  // The format is named outright, so it does not depend on the temporary file's ending.
  if (image.isNull() || !image.save(utf8(path_text(temporal.ruta())), "PNG")) {
    throw std::runtime_error("No se pudo escribir " + path_text(path));
  }
  temporal.confirmar();
}

void HistoryChart::ask_and_save_image() {
  const QString suggested = utf8(path_text(default_image_path()));
  QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Guardar imagen"), suggested,
                                                QStringLiteral("Imagen PNG (*.png)"));
  if (chosen.isEmpty()) {
    return;
  }
  // "sala" becomes "sala.png", while "sala.PNG" stays as typed.
  if (!chosen.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
    chosen += QStringLiteral(".png");
  }
  try {
    save_image(path_from_text(chosen.toStdString()));
  } catch (const std::exception& error) {
    QMessageBox::critical(this, QStringLiteral("Guardar imagen"),
                          QStringLiteral("No se pudo guardar la imagen:\n") + utf8(error.what()));
  }
}

void HistoryChart::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Catches up with whatever changed while the chart was hidden.
  if (stale_) {
    refresh();
  }
}

void HistoryChart::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new width means a new number of columns, so the samples are reduced again. Before the first
  // drawing there is nothing to redo.
  if (shown_) {
    refresh();
  }
}

}  // namespace tarnel

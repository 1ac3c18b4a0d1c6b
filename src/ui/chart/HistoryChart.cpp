/*
 * Rebuilds one figure whenever the device, the range, the zoom or the size changes. The setters
 * store their part (mac_, range_, custom_view_) and call refresh, which works out the view,
 * updates the reducer, makes figure_ and repaints the canvas. The canvas' signals come back in
 * pixels and become seconds through plot_area and shown_, so until a first refresh has run while
 * visible, zoom and pan do nothing and time_at gives 0. Tooltips look in the tree last reduced,
 * and images are painted from figure_.
 */
#include "ui/chart/HistoryChart.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QToolTip>

#include "alarms/AlmacenAlarmas.h"
#include "foundations/FicheroTemporal.h"
#include "foundations/folders.h"
#include "foundations/time_texts.h"
#include "reports/nombre_fichero.h"
#include "ui/MainWindow.h"
#include "ui/UiFonts.h"
#include "ui/style_names.h"

namespace tarnel {

namespace {

constexpr double kZoomPerNotch = 0.8;
// Spans are in seconds: zooming stops at ten minutes and at about twenty years.
constexpr std::int64_t kNarrowestSpan = 600;
constexpr std::int64_t kWidestSpan = std::int64_t{20} * 366 * 24 * 3600;
// How far from the pointer, in pixels, the tooltip looks for a sample.
constexpr double kTooltipPixels = 8.0;
// Before the first layout the canvas has no width yet: a plausible one.
constexpr int kUnlaidColumns = 800;

QString utf8(const std::string& text) { return QString::fromStdString(text); }

// The window's families: the chart reads as the rest of the window.
ChartFonts window_chart_fonts() {
  const UiFonts fonts;
  return {UiFonts::font(fonts.regular(), 9), UiFonts::font(fonts.semibold(), 11)};
}

}  // namespace

HistoryChart::HistoryChart(MapaStore& store, QWidget* parent)
    : QWidget(parent), store_(store), painter_(window_chart_fonts()) {
  layout_.setContentsMargins(0, 0, 0, 0);
  layout_.setSpacing(2);
  buttons_.setContentsMargins(8, 4, 8, 0);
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
  // The canvas keeps these two addresses, so refresh assigns a new figure into the same member and
  // only has to ask for a repaint.
  canvas_.show_figure(&figure_, &painter_);

  connect(&canvas_, &ChartCanvas::wheel_turned, this, [this](double notches, QPointF at) {
    zoom(std::pow(kZoomPerNotch, notches), time_at(at.x()));
  });
  connect(&canvas_, &ChartCanvas::dragged, this, [this](double dx) {
    if (!shown_) {
      return;
    }
    const double width = std::max(1.0, plot_area().width());
    // The sign is turned so that the record follows the pointer: 50 pixels to the right on a
    // 500-pixel plot of 86400 s moves the view 8640 s earlier.
    pan(static_cast<std::int64_t>(std::llround(-dx / width * static_cast<double>(shown_->view.span()))));
  });
  connect(&canvas_, &ChartCanvas::double_clicked, this, [this] { reset_view(); });
  connect(&canvas_, &ChartCanvas::hovered, this, [this](QPointF at, QPoint global) { show_tooltip(at, global); });
  connect(&canvas_, &ChartCanvas::left, this, [] { QToolTip::hideText(); });

  context_menu_.setObjectName(style_names::MORE_MENU);
  connect(context_menu_.addAction(QStringLiteral("Guardar imagen…")), &QAction::triggered, this,
          [this] { ask_and_save_image(); });
  connect(context_menu_.addAction(QStringLiteral("Copiar imagen")), &QAction::triggered, this,
          [this] { copy_image(); });
  canvas_.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&canvas_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { context_menu_.popup(canvas_.mapToGlobal(at)); });

  // Checks the first button. The chart isn't visible yet, so the refresh inside only marks it
  // stale and the work waits for showEvent.
  set_range(ChartRange::dia);
}

HistoryChart::~HistoryChart() = default;

void HistoryChart::show_device(const std::optional<Mac>& mac) {
  const bool same = mac && mac_ && mac->to_long() == mac_->to_long();
  // Showing the same device again keeps its zoom and the reducer's work. A change drops both,
  // since they belong to the other record.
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
  // The index is used unchecked, so the range has to be one of CHART_RANGES.
  const auto at = std::find(CHART_RANGES.begin(), CHART_RANGES.end(), range) - CHART_RANGES.begin();
  return *range_buttons_[static_cast<std::size_t>(at)];
}

int HistoryChart::columns(bool with_humidity) const {
  if (canvas_.width() < 100) {
    return kUnlaidColumns;
  }
  return static_cast<int>(painter_.plot_width(QRectF(canvas_.rect()), with_humidity));
}

QRectF HistoryChart::plot_area() const { return painter_.layout(QRectF(canvas_.rect()), figure_).plot; }

ChartView HistoryChart::current_view(const ChartExtent& extent, bool with_humidity) const {
  // A zoomed or panned view keeps its times, but its columns are counted anew because the canvas
  // may have been resized or the humidity axis may have come or gone.
  if (custom_view_) {
    ChartView view = *custom_view_;
    view.columns = columns(with_humidity);
    return view;
  }
  return chart_range_view(range_, extent, columns(with_humidity));
}

void HistoryChart::refresh() {
  if (!isVisible()) {
    stale_ = true;
    return;
  }
  stale_ = false;
  Shown shown;
  ReducedSeries series;
  ChartSubject subject;
  const MapaStore::DispositivoPtr device = mac_ ? store_.obtener(*mac_) : nullptr;
  if (device != reduced_device_) {
    // Another object under the same identifier (deleted, moved): its tree is another.
    reducer_ = SeriesReducer{};
    reduced_device_ = device;
  }
  const std::int64_t now = timestamp_now();
  AjustesAlarma ajustes;
  if (device) {
    try {
      ajustes = AlmacenAlarmas(store_.ruta_bd()).ajustes(device->get_mac());
    } catch (const std::exception&) {
      // Unreadable settings: the defaults, as for a device that has none stored.
    }
  }
  if (device) {
    // Everything read from the device, its configuration and its tree, is read inside this block.
    // The figure is made after the lock is released, from subject and series.
    const auto lock = store_.bloquear();
    const Configuracion& cfg = device->configuracion;
    subject = {cfg.get_nombre(), cfg.umbral_alarma_temp_alta, cfg.umbral_alarma_temp_baja,
               cfg.es_dispositivo_temp_hum()};
    shown.thresholds = UmbralesExcursion::de(cfg, ajustes);
    shown.with_humidity = subject.with_humidity;
    shown.extent = SeriesReducer::extent(device->datos_tree);
    // A device without samples has no extent; the range is then laid out around the present moment
    // and the series stay empty.
    shown.view = current_view(shown.extent.value_or(ChartExtent{now, now}), shown.with_humidity);
    if (shown.extent) {
      reducer_.update(device->datos_tree, shown.view, shown.thresholds, shown.with_humidity);
      series = reducer_.series();
    }
  } else {
    shown.view = current_view(ChartExtent{now, now}, false);
  }
  const int time_lines = ChartPainter::time_lines(shown.view.columns);
  figure_ = device ? make_chart_figure(subject, shown.view, std::move(series), reducer_.column_width(), time_lines)
                   : empty_chart_figure(shown.view, time_lines);
  shown_ = shown;
  canvas_.update();
}

// Keeps the time under the pointer at the same share of the width. With a view from 0 to 10000, a
// factor of 0.8 around 7500 gives a span of 8000 and a share of 0.75, so the new view runs from
// 1500 to 9500.
void HistoryChart::zoom(double factor, std::int64_t around) {
  if (!shown_) {
    return;
  }
  const ChartView& base = shown_->view;
  const double span = std::clamp(static_cast<double>(base.span()) * factor, static_cast<double>(kNarrowestSpan),
                                 static_cast<double>(kWidestSpan));
  // A view of no length has no share to keep, so the time goes to the right edge. The clamp below
  // does likewise for a time outside the view, which goes to the nearer edge.
  const double share = base.span() > 0 ? static_cast<double>(around - base.from) / static_cast<double>(base.span())
                                       : 1.0;
  ChartView view = base;
  view.from = around - static_cast<std::int64_t>(std::llround(span * std::clamp(share, 0.0, 1.0)));
  view.to = view.from + static_cast<std::int64_t>(std::llround(span));
  custom_view_ = view;
  refresh();
}

void HistoryChart::pan(std::int64_t seconds) {
  if (!shown_ || seconds == 0) {
    return;
  }
  // Starts from what is on screen, so the first pan turns the range's view into a custom one,
  // which stays put when new samples arrive until reset_view or set_range clears it.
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

std::int64_t HistoryChart::time_at(double canvas_x) const {
  if (!shown_) {
    return 0;
  }
  const QRectF plot = plot_area();
  // Not clamped: a pixel left of the plot gives a time before the view's start. A plot without
  // width gives the start itself.
  const double share = plot.width() > 0 ? (canvas_x - plot.left()) / plot.width() : 0.0;
  return shown_->view.from + static_cast<std::int64_t>(std::llround(share * static_cast<double>(shown_->view.span())));
}

QString HistoryChart::tooltip_text(std::int64_t time, double radius) const {
  if (!mac_ || !reduced_device_) {
    return {};
  }
  // Held until the texts are made, because dato points into the tree.
  const auto lock = store_.bloquear();
  // The position comes from reducer_, so it is looked up in the tree that reducer_ was last
  // updated from.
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
  const QRectF plot = plot_area();
  QString text;
  if (shown_ && plot.contains(at) && plot.width() > 0) {
    // Turns the pixel radius into seconds at the current zoom: 86400 s over 800 pixels is 108 s
    // per pixel, so 8 pixels reach 864 s.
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
    const auto lock = store_.bloquear();
    nombre = nombre_base_exportacion(*device);
  }
  return documents_tarnel_dir() / path_from_text(chart_image_name(nombre, figure_.view));
}

QImage HistoryChart::image() const {
  // A canvas with an empty size still gives a picture, at a fallback size.
  const QSize size = canvas_.size().isEmpty() ? QSize(900, 500) : canvas_.size();
  return painter_.image(figure_, size, canvas_.devicePixelRatioF());
}

void HistoryChart::save_image(const std::filesystem::path& path) {
  const QImage picture = image();
  FicheroTemporal temporal(path);
  // The format is named because Qt would otherwise choose it from the temporary file's suffix. A
  // failure throws before confirmar is reached.
  if (picture.isNull() || !picture.save(utf8(path_text(temporal.ruta())), "PNG")) {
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
  if (!chosen.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
    chosen += QStringLiteral(".png");
  }
  // Caught here because this runs as a slot, and Qt doesn't support exceptions passing through its
  // event loop.
  try {
    save_image(path_from_text(chosen.toStdString()));
  } catch (const std::exception& error) {
    QMessageBox::critical(this, QStringLiteral("Guardar imagen"),
                          QStringLiteral("No se pudo guardar la imagen:\n") + utf8(error.what()));
  }
}

void HistoryChart::copy_image() {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) {
    clipboard->setImage(image());
  }
}

void HistoryChart::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt already counts the widget as visible at this point, so refresh does the work that it put
  // off while hidden.
  if (stale_) {
    refresh();
  }
}

void HistoryChart::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new width means another number of pixel columns, so the series are reduced again, not just
  // repainted. Before the first refresh there is nothing to redo.
  if (shown_) {
    refresh();
  }
}

}  // namespace tarnel

/*
 * Builds the frameless main window and keeps what it shows in step with the device store, the
 * receiver and the alarm table. refresh_devices() is the centre: it reads the open excursions,
 * computes each device's health, settles the selection and then redraws tabs, panel, progress and
 * notices from that state. A timer, a new selection and a change of the receiver all lead to it.
 * Store data is copied under the store's lock into plain texts or rows, which the child widgets
 * then show. Actions that belong to the application go out through callbacks_, many of them
 * optional.
 */
#include "ui/MainWindow.h"

#include <algorithm>

#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include "alarms/AlmacenAlarmas.h"
#include "foundations/folders.h"
#include "foundations/readings.h"
#include "foundations/time_texts.h"
#include "notify/InactivityMonitor.h"
#include "ui/device_names.h"
#include "ui/dialog_placement.h"
#include "ui/palette.h"
#include "ui/style_names.h"
#include "ui/style_sheet.h"

namespace tarnel {

namespace {

const QString kDash = QStringLiteral("\u2014");

QString utf8(const std::string& text) { return QString::fromStdString(text); }

QString threshold_text(std::int64_t raw) { return utf8(degrees_text(raw)); }

// Date above time.
QString sync_text(const std::string& ultima_sincro) {
  // A device that has never synchronised has an empty text. Otherwise only the first blank becomes
  // a line break, so "date time" takes two lines and a text without a blank stays on one.
  if (ultima_sincro.empty()) {
    return QStringLiteral("Pendiente");
  }
  std::string text = ultima_sincro;
  if (const auto blank = text.find(' '); blank != std::string::npos) {
    text[blank] = '\n';
  }
  return utf8(text);
}

// The search goes on after the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty: an empty one is found at every position and the
// loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}


}  // namespace

QSize MainWindow::default_size(bool debug_mode) { return debug_mode ? QSize(1100, 720) : QSize(600, 480); }

// Small enough for the free area of a 1024 x 600 screen with a taskbar.
QSize MainWindow::minimum_size(bool debug_mode) { return debug_mode ? QSize(900, 540) : QSize(580, 455); }

std::optional<QPixmap> MainWindow::load_brand_image() {
  QPixmap image;
  // A missing or unreadable image gives no value instead of a null pixmap, so the caller can tell
  // the two cases apart by the optional.
  if (!image.load(QString::fromStdString(path_text(resource_path("tarnel-logo.png"))))) {
    return std::nullopt;
  }
  return image;
}

// The callbacks pass through with_own_commands() so that show_chart is set by the time actions_
// receives them. The lambdas capture this but read the members only when called, after
// construction. The window starts without device data: the constructor does not call
// refresh_devices().
MainWindow::MainWindow(bool debug_mode, MapaStore& store, const EstadoSincronizacion& sync,
                       MainWindowCallbacks callbacks, const std::optional<QPixmap>& brand_image)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      debug_mode_(debug_mode),
      store_(store),
      sync_(sync),
      callbacks_(with_own_commands(std::move(callbacks))),
      header_(
          fonts_, brand_image, [this](const Mac& mac) { select_device(mac); },
          [this] {
            if (callbacks_.minimize_window) {
              callbacks_.minimize_window();
            }
          }),
      notices_([this](const QString& link) { open_link(link); }),
      actions_(debug_mode, fonts_, callbacks_, [this] { show_more_menu(); }) {
  setObjectName(style_names::MAIN_WINDOW);
  setAttribute(Qt::WA_StyledBackground);
  setWindowTitle(QStringLiteral("TARNEL"));
  setStyleSheet(tarnel_style_sheet(fonts_));
  setMinimumSize(minimum_size(debug_mode));
  resize(default_size(debug_mode));

  layout_.setContentsMargins(0, 0, 0, 0);
  layout_.setSpacing(0);
  layout_.addWidget(&header_);

  content_.setObjectName(style_names::CONTENT_FRAME);
  content_layout_.setContentsMargins(12, 10, 12, 10);
  content_layout_.setSpacing(0);
  layout_.addWidget(&content_, 1);

  card_.setObjectName(style_names::DEVICE_CARD);
  card_layout_.setContentsMargins(0, 0, 0, 0);
  card_layout_.setSpacing(0);
  content_layout_.addWidget(&card_);

  identity_.setContentsMargins(16, 8, 16, 6);
  card_layout_.addWidget(&identity_);
  sync_block_.setContentsMargins(16, 0, 16, 7);
  card_layout_.addWidget(&sync_block_);
  notices_.setContentsMargins(16, 0, 16, 7);
  card_layout_.addWidget(&notices_);
  for (QFrame* separator : {&separator_top_, &separator_bottom_}) {
    separator->setObjectName(style_names::SEPARATOR);
    separator->setFixedHeight(1);
  }
  card_layout_.addWidget(&separator_top_);
  metrics_.setContentsMargins(16, 4, 16, 4);
  // The only part of the card with a stretch factor, so a taller window gives its extra height to
  // the readings.
  card_layout_.addWidget(&metrics_, 1);
  card_layout_.addWidget(&separator_bottom_);
  actions_.setContentsMargins(16, 6, 16, 8);
  card_layout_.addWidget(&actions_);

  // The notebook exists only in debug mode. Methods that use it test notebook_ first and otherwise
  // do nothing with it.
  if (debug_mode_) {
    notebook_area_.emplace();
    notebook_layout_.emplace(&*notebook_area_);
    notebook_layout_->setContentsMargins(24, 0, 24, 18);
    notebook_.emplace(store_);
    notebook_layout_->addWidget(&*notebook_);
    layout_.addWidget(&*notebook_area_);
  }

  // A frameless window has no title bar to drag, so presses and moves on these parts of the header
  // pass through eventFilter().
  for (QWidget* handle : header_.drag_handles()) {
    handle->installEventFilter(this);
    drag_handles_.push_back(handle);
  }

  // Silence and the readings' ages grow without any event: looked at again each minute.
  state_timer_.setInterval(STATE_REFRESH_MS);
  connect(&state_timer_, &QTimer::timeout, this, [this] { refresh_devices(); });
  state_timer_.start();
}

MainWindow::~MainWindow() {
  // The members go before the QWidget base: no event of theirs may reach the
  // filter once drag_handles_ is gone.
  for (QObject* handle : drag_handles_) {
    handle->removeEventFilter(this);
  }
  drag_handles_.clear();
}

// The callback replaces the system clock when given; health, reading ages and the life of the
// workbook notice all go by this time.
std::int64_t MainWindow::now() const { return callbacks_.now ? callbacks_.now() : timestamp_now(); }

// Read once for each refresh and kept, so that the tabs and the panel judge the devices by the
// same excursions.
void MainWindow::read_open_excursions() {
  try {
    open_excursions_ = AlmacenAlarmas(store_.ruta_bd()).excursiones_abiertas();
  } catch (const std::exception&) {
    // An unreadable alarm table shows no excursion; the alarm layer reports its own faults.
    open_excursions_.clear();
  }
}

// Besides returning the tabs it replaces statuses_ and emits statuses_changed() if anything
// differs, so it is more than a query. read_open_excursions() has to run before it.
std::vector<DeviceTabEntry> MainWindow::tab_entries(const std::vector<MapaStore::DispositivoPtr>& devices) {
  std::vector<DeviceTabEntry> entries;
  entries.reserve(devices.size());
  std::vector<DeviceStatus> statuses;
  statuses.reserve(devices.size());
  // One time for the whole pass, so that devices are not compared with different moments.
  const std::int64_t at = now();
  const auto lock = store_.bloquear();
  for (const auto& device : devices) {
    const QString name = utf8(device->configuracion.get_nombre());
    const DeviceHealth health = device_health(device_facts(*device, receiver_connected_, at, open_excursions_));
    entries.push_back({device->get_mac(), name, health.level, utf8(health.text)});
    statuses.push_back({device->get_mac(), name, health});
  }
  // A sensor error is the alarm layer's to tell (after the device's delay, with
  // its repeats and recovery), on the desktop too: the window only shows it.
  const bool changed = !std::equal(statuses.begin(), statuses.end(), statuses_.begin(), statuses_.end(),
                                   [](const DeviceStatus& a, const DeviceStatus& b) {
                                     // The form of std::equal with both ends also reports lists of
                                     // different length as unequal, so an added or removed device
                                     // counts as a change. So does a new order.
                                     return a.mac.to_long() == b.mac.to_long() && a.name == b.name &&
                                            a.health == b.health;
                                   });
  // Stored before the signal goes out, so a listener that asks for the statuses gets the new ones.
  statuses_ = std::move(statuses);
  if (changed) {
    emit statuses_changed();
  }
  return entries;
}

void MainWindow::refresh_devices() {
  read_open_excursions();
  // The notice has no timer of its own. It goes at the first refresh after WORKBOOK_NOTICE_S
  // seconds, and its folder is forgotten with it.
  if (saved_folder_ && now() - saved_at_ >= WORKBOOK_NOTICE_S) {
    saved_folder_.reset();
    notices_.set(NOTICE_WORKBOOK, std::nullopt);
  }
  const std::vector<DeviceTabEntry> entries = tab_entries(store_.values());
  // Kept to find out below whether this refresh changed the selection.
  const std::optional<Mac> before = selected_mac_;
  if (entries.empty()) {
    selected_mac_.reset();
  } else {
    // The selection survives only while its device is still in the store; otherwise the first
    // entry takes over.
    const bool held = selected_mac_ && std::any_of(entries.begin(), entries.end(), [this](const DeviceTabEntry& e) {
                        return e.mac.to_long() == selected_mac_->to_long();
                      });
    if (!held) {
      selected_mac_ = entries.front().mac;
    }
  }
  // The redraws below read selected_mac_, so they come after the selection is settled.
  _rebuild_device_tabs(entries);
  _refresh_device_panel();
  _refresh_sync_progress();
  refresh_alerts_notice();
  // A selection the refresh made itself (the first device at start, another
  // one when the selected device went) shows its readings at once.
  const bool moved = before.has_value() != selected_mac_.has_value() ||
                     (before && selected_mac_ && before->to_long() != selected_mac_->to_long());
  if (moved) {
    refresh_readings();
  }
}

void MainWindow::refresh_alerts_notice() {
  // Without the callback nothing is known about the destinations, so the notice is left as it is.
  if (!callbacks_.alerts_reach_someone) {
    return;
  }
  std::optional<PanelNotice> notice;
  if (!callbacks_.alerts_reach_someone()) {
    // The text as it stands, with its two channels as links to their dialogs.
    QString html = QString::fromUtf8(TEXTO_AVISOS_SIN_DESTINO).toHtmlEscaped();
    // The text was escaped before the links go in; the other way round the tags themselves would
    // be escaped and shown as text. The link targets are the words open_link() compares with.
    const QString link = QStringLiteral("<a href=\"%1\" style=\"color: %2;\">%3</a>");
    const QString colour = QString::fromUtf8(palette::RED.data(), static_cast<qsizetype>(palette::RED.size()));
    // The replacement is case-sensitive, so the lower-case targets inside the inserted links are
    // not matched by these words.
    html.replace(QStringLiteral("Telegram"), link.arg(QStringLiteral("telegram"), colour, QStringLiteral("Telegram")));
    html.replace(QStringLiteral("MQTT"), link.arg(QStringLiteral("mqtt"), colour, QStringLiteral("MQTT")));
    notice = PanelNotice{html, HealthLevel::alarm};
  }
  notices_.set(NOTICE_ALERTS, notice);
}

void MainWindow::set_panel_notice(const std::string& key, const std::optional<PanelNotice>& notice) {
  notices_.set(key, notice);
}

void MainWindow::show_saved_workbooks(const std::vector<std::filesystem::path>& paths) {
  if (paths.empty()) {
    return;
  }
  // The notice is rich text because of its link, so paths are escaped: "a&b.xlsx" goes in as
  // "a&amp;b.xlsx".
  const auto escaped = [](const std::filesystem::path& p) { return utf8(path_text(p)).toHtmlEscaped(); };
  QString html;
  // One workbook is shown with its full path. Several are shown as the folder of the first and
  // then the bare file names, which relies on all of them being in that folder.
  if (paths.size() == 1) {
    html = QStringLiteral("Libro guardado en ") + escaped(paths.front());
  } else {
    QStringList names;
    for (const auto& p : paths) {
      names.push_back(escaped(p.filename()));
    }
    html = QStringLiteral("Libros guardados en ") + escaped(paths.front().parent_path()) + QStringLiteral(": ") +
           names.join(QStringLiteral(", "));
  }
  html += QStringLiteral(" \u00B7 <a href=\"carpeta\">Abrir carpeta</a>");
  // open_link() needs the folder when the link is clicked, and refresh_devices() uses the time to
  // remove the notice.
  saved_folder_ = paths.front().parent_path();
  saved_at_ = now();
  notices_.set(NOTICE_WORKBOOK, PanelNotice{html, HealthLevel::ok});
}

void MainWindow::open_link(const QString& link) {
  if (link == QLatin1String("carpeta")) {
    if (saved_folder_) {
      const bool shown = callbacks_.open_folder
                             ? callbacks_.open_folder(*saved_folder_)
                             : QDesktopServices::openUrl(QUrl::fromLocalFile(utf8(path_text(*saved_folder_))));
      // The failure takes the place of the saved notice under the same key. saved_at_ is not
      // changed, so it disappears when the first notice would have.
      if (!shown) {
        notices_.set(NOTICE_WORKBOOK,
                     PanelNotice{QStringLiteral("No se pudo abrir la carpeta ") +
                                     utf8(path_text(*saved_folder_)).toHtmlEscaped(),
                                 HealthLevel::alarm});
      }
    }
    return;
  }
  // An unknown link gives an empty function, which the test below ignores.
  const auto& command = link == QLatin1String("telegram") ? callbacks_.configure_telegram
                        : link == QLatin1String("mqtt")   ? callbacks_.configure_mqtt
                                                          : std::function<void()>{};
  if (command) {
    // From the event loop: the dialog must not run inside the label's own signal.
    QTimer::singleShot(0, this, command);
  }
}

void MainWindow::select_device(const Mac& mac) {
  // Set before the refresh, which then sees no change of its own and does not reload the readings;
  // that is why they are refreshed explicitly here.
  selected_mac_ = mac;
  refresh_devices();
  refresh_readings();
}

// Returns null when nothing is selected, and callers also test for a device that has left the
// store since it was selected.
MapaStore::DispositivoPtr MainWindow::selected_device() const {
  if (!selected_mac_) {
    return nullptr;
  }
  return store_.obtener(*selected_mac_);
}

void MainWindow::_rebuild_device_tabs(const std::vector<DeviceTabEntry>& entries) {
  std::optional<std::uint64_t> selected;
  if (selected_mac_) {
    selected = selected_mac_->to_long();
  }
  header_.device_tabs().rebuild(entries, selected);
}

DevicePanelTexts MainWindow::no_device_texts() const {
  DevicePanelTexts texts;
  texts.name = QStringLiteral("Sin equipo");
  // A logger pairs only through a receiver: first the receiver.
  texts.type = receiver_connected_ ? QStringLiteral("Pulsa el botón del registrador\npara vincularlo")
                                   : QStringLiteral("Conecta el receptor USB");
  texts.health = QStringLiteral("Esperando registrador");
  texts.health_level = HealthLevel::muted;
  texts.last_sync = kDash;
  texts.high_threshold = kDash;
  texts.low_threshold = kDash;
  texts.temperature = kDash;
  texts.humidity = kDash;
  // Keeps the humidity panel in place, showing a dash, while there is no device to say whether it
  // measures humidity.
  texts.show_humidity = true;
  return texts;
}

// Reads the device's live fields, so the caller must hold the store's lock, as
// _refresh_device_panel() does.
DevicePanelTexts MainWindow::panel_texts(Dispositivo& device) const {
  const Configuracion& cfg = device.configuracion;
  const std::int64_t at = now();
  // Uses the same facts as tab_entries(), so the panel and the device's tab agree on its state.
  const DeviceHealth health = device_health(device_facts(device, receiver_connected_, at, open_excursions_));
  DevicePanelTexts texts;
  texts.name = utf8(cfg.get_nombre());
  texts.type = utf8(cfg.get_tipo_dispositivo_texto());
  texts.health = utf8(health.text);
  texts.health_level = health.level;
  texts.temperature_alarm = health.kind == DeviceHealth::Kind::fuera_de_rango;
  // No caption is set until there is some reading, since an age without a value would mean
  // nothing.
  if (!device.ultima_temp.empty() || !device.ultima_humedad.empty()) {
    // A reading kept from an earlier run came with that run's last synchronisation.
    const auto taken = device.hora_ultima_lectura ? device.hora_ultima_lectura
                                                  : InactivityMonitor::leer_ultima_sincro(device.ultima_sincro);
    texts.reading_caption = utf8(reading_age_text(taken, at));
  }
  texts.battery_adc = cfg.lectura_bat;
  texts.last_sync = sync_text(device.ultima_sincro);
  texts.high_threshold = threshold_text(cfg.umbral_alarma_temp_alta);
  texts.low_threshold = threshold_text(cfg.umbral_alarma_temp_baja);
  texts.temperature = utf8(_clean_temperature(device.ultima_temp));
  texts.humidity = utf8(device.ultima_humedad);
  texts.show_humidity = cfg.es_dispositivo_temp_hum();
  return texts;
}

void MainWindow::_refresh_device_panel() {
  const auto device = selected_device();
  actions_.set_device_actions_enabled(device != nullptr);
  DevicePanelTexts texts;
  if (device) {
    // The lock covers only the copying into texts; the widgets are updated after it is released.
    const auto lock = store_.bloquear();
    texts = panel_texts(*device);
  } else {
    texts = no_device_texts();
  }
  _configure_metric_layout(texts.show_humidity);
  identity_.show_texts(texts);
  metrics_.set_values(texts.temperature, texts.humidity);
  metrics_.temperature_panel().set_alarm(texts.temperature_alarm);
  metrics_.set_captions(texts.reading_caption);
  refresh_charts();
}

// Fills in show_chart with this window's own dialog only if the caller gave none, so a caller's
// version wins.
MainWindowCallbacks MainWindow::with_own_commands(MainWindowCallbacks callbacks) {
  if (!callbacks.show_chart) {
    callbacks.show_chart = [this] { show_chart(); };
  }
  return callbacks;
}

void MainWindow::refresh_charts() {
  if (notebook_) {
    notebook_->chart().show_device(selected_mac_);
  }
  // A hidden dialog is skipped because show_chart() gives it the device again when it opens. An
  // open one is redrawn but not handed the new selection here.
  if (chart_dialog_ && chart_dialog_->isVisible()) {
    chart_dialog_->chart().refresh();
  }
}

void MainWindow::show_chart() {
  const auto device = selected_device();
  if (!device) {
    return;
  }
  // Created at first use and then reused, so closing and reopening the chart keeps the same
  // dialog.
  if (!chart_dialog_) {
    chart_dialog_ = std::make_unique<ChartDialog>(store_, *this);
  }
  chart_dialog_->show_device(device->get_mac());
  if (!chart_dialog_->isVisible()) {
    chart_dialog_->place_beside_owner();
    chart_dialog_->show();
    // Again with the frame the window manager gave it.
    chart_dialog_->place_beside_owner();
  }
  // If the dialog was already open behind another window, this brings it to the front.
  chart_dialog_->raise();
  chart_dialog_->activateWindow();
}

void MainWindow::_refresh_sync_progress() {
  // A selected device that is no longer in the store counts as no selection, so its progress is
  // not shown.
  const std::optional<Mac> shown = selected_device() ? selected_mac_ : std::nullopt;
  sync_block_.show_view(sync_progress_view(read_sync_progress(sync_, shown)));
}

void MainWindow::_configure_metric_layout(bool show_humidity) { metrics_._configure_metric_layout(show_humidity); }

void MainWindow::refresh_readings() {
  if (!notebook_) {
    return;
  }
  ReadingsTableModel& model = notebook_->readings();
  const auto device = selected_device();
  if (!device) {
    model.clear();
    return;
  }
  std::vector<ReadingsTableModel::Row> rows;
  {
    // The rows are built under the lock and given to the model after it, so the view's update does
    // not hold up other users of the store.
    const auto lock = store_.bloquear();
    rows = ReadingsTableModel::rows_for(device->datos_tree);
  }
  model.set_rows(std::move(rows));
}

void MainWindow::refresh_publication(const std::optional<std::string>& text) {
  header_.refresh_publication(text ? std::optional(QString::fromStdString(*text)) : std::nullopt);
}

void MainWindow::refresh_receiver(bool connected) {
  header_.refresh_receiver(connected);
  // The header is updated on each call, but announcements and refreshes happen only when the state
  // really changes.
  if (connected == receiver_connected_) {
    return;
  }
  receiver_connected_ = connected;
  if (!connected) {
    emit announced(QStringLiteral("Receptor desconectado"));
  } else if (receiver_ever_connected_) {
    emit announced(QStringLiteral("Receptor conectado de nuevo"));
  }
  receiver_ever_connected_ = receiver_ever_connected_ || connected;
  // Every device's state and the empty panel's advice depend on it.
  refresh_devices();
  // Emitted even if refresh_devices() already did so: that one depends on a device's status
  // changing, and with no devices nothing would tell listeners about the receiver.
  emit statuses_changed();
}

void MainWindow::announce(const std::string& text) { emit announced(utf8(text)); }

void MainWindow::show_record_state(const std::optional<std::string>& fault) {
  if (!fault) {
    set_panel_notice(RECORD_NOTICE, std::nullopt);
    return;
  }
  // Only the heading is markup. The fault is escaped, so characters such as "<" in it appear as
  // written.
  set_panel_notice(RECORD_NOTICE, PanelNotice{QStringLiteral("<b>Registro alterado</b>: ") +
                                                  QString::fromStdString(*fault).toHtmlEscaped(),
                                              HealthLevel::alarm});
}

std::string MainWindow::storage_fault_text(const std::string& fault) { return "No se pueden guardar datos: " + fault; }

void MainWindow::refresh_storage(const std::optional<std::string>& fault) {
  header_.refresh_storage(fault ? std::optional<QString>(QString::fromStdString(storage_fault_text(*fault)))
                                : std::nullopt);
}

void MainWindow::log(const std::string& text) {
  if (notebook_) {
    notebook_->log_view().log(utf8(text));
  }
}

void MainWindow::write_opening_lines(std::string_view edition, const std::string& log_path,
                                     const std::optional<std::string>& log_error) {
  log("Aplicación " + std::string(edition) + " iniciada en modo debug | Log persistente: " + log_path);
  if (log_error) {
    log("No se pudo abrir el log persistente: " + *log_error);
  }
}

void MainWindow::show_more_menu() { actions_.show_more_menu(selected_device() != nullptr); }

void MainWindow::_center_dialog(QWidget& dialog, int width, int height) {
  // Pending layout first, so that this window's size is current.
  if (layout() != nullptr) {
    layout()->activate();
  }
  // The rectangle is in screen coordinates, like the available area it is placed in.
  const QRect owner(mapToGlobal(QPoint(0, 0)), size());
  const DialogGeometry placed =
      place_dialog(owner, QSize(width, height), available_area(*this), dialog_frame(dialog));
  // resize() sets the size without the window frame while move() places the frame's corner, hence
  // the separate size and frame_position.
  dialog.resize(placed.size);
  dialog.move(placed.frame_position);
}

QString MainWindow::_compact_device_name(const QString& name, int max_length) {
  return compact_device_name(name, max_length);
}

std::string MainWindow::_clean_temperature(std::optional<std::string_view> text) {
  // No text gives an empty string.
  std::string clean(text.value_or(std::string_view{}));
  // Repairs a degree sign whose two UTF-8 bytes were read as two characters: "21.5Âº" becomes
  // "21.5º".
  replace_all(clean, "\u00C2\u00BA", "\u00BA");
  // The escape takes four hexadecimal digits, so the final C is the letter. A replacement
  // character is turned into the sign only when a C follows it; elsewhere it stays.
  replace_all(clean, "\uFFFDC", "\u00BAC");
  return clean;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Events of other objects, and those not handled below, go on to the base class.
  if (std::find(drag_handles_.begin(), drag_handles_.end(), watched) != drag_handles_.end()) {
    if (event->type() == QEvent::MouseButtonPress) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        if (callbacks_.start_window_drag) {
          // Screen coordinates are used because the window moves under the pointer, which would
          // shift local ones during the drag.
          callbacks_.start_window_drag(mouse->globalPosition().toPoint());
        }
        return true;
      }
    } else if (event->type() == QEvent::MouseMove) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // A move event has no button of its own, so the buttons held down are tested here, unlike in
      // the press above.
      if ((mouse->buttons() & Qt::LeftButton) != 0) {
        if (callbacks_.drag_window) {
          callbacks_.drag_window(mouse->globalPosition().toPoint());
        }
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Without the callback the window closes in the ordinary way.
  if (!callbacks_.on_close) {
    QWidget::closeEvent(event);
    return;
  }
  // The shutdown destroys this window: run it after the event is done.
  event->ignore();
  // Giving this as the context drops the call if the window is destroyed before the event loop
  // reaches it.
  QTimer::singleShot(0, this, callbacks_.on_close);
}

void MainWindow::moveEvent(QMoveEvent* event) {
  // The base class handles the event first, and the callback then runs after each move, including
  // those made by the program.
  QWidget::moveEvent(event);
  if (callbacks_.remember_window_position) {
    callbacks_.remember_window_position();
  }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (callbacks_.remember_window_position) {
    callbacks_.remember_window_position();
  }
}

}  // namespace tarnel

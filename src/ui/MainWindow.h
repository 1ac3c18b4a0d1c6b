#pragma once
// The frameless main window: header with the device tabs, the device card
// (identity, sync progress, readings, actions) and, in debug mode, the
// diagnostics notebook. It shows what the store and the engine hold and
// hands every user command to its callbacks. It runs on the user-interface
// thread only: the shell's queue pump calls refresh_devices, refresh_readings,
// refresh_receiver and log from there.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QFrame>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "foundations/Mac.h"
#include "storage/MapaStore.h"
#include "sync/EstadoSincronizacion.h"
#include "alarms/Excursion.h"
#include "ui/ActionsRow.h"
#include "ui/DeviceHealth.h"
#include "ui/DeviceTabs.h"
#include "ui/DiagnosticsNotebook.h"
#include "ui/IdentityBlock.h"
#include "ui/MainWindowCallbacks.h"
#include "ui/MetricPanels.h"
#include "ui/PanelNotices.h"
#include "ui/ReadingsTableModel.h"
#include "ui/SyncProgressBlock.h"
#include "ui/UiFonts.h"
#include "ui/WindowHeader.h"
#include "ui/chart/ChartDialog.h"

namespace tarnel {

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::int64_t MAX_VISIBLE_READINGS = ReadingsTableModel::MAX_VISIBLE_READINGS;
  // The states and the readings' ages follow the clock at this pace.
  static constexpr int STATE_REFRESH_MS = 60 * 1000;
  // The line of the card that says that no channel takes alarms, and its text.
  static constexpr char NOTICE_ALERTS[] = "avisos";
  static constexpr char TEXTO_AVISOS_SIN_DESTINO[] = "Los avisos no llegan a nadie: configura Telegram o MQTT";

  static QSize default_size(bool debug_mode);
  static QSize minimum_size(bool debug_mode);
  // "tarnel-logo.png" of the resource folder, or nothing when it cannot be loaded.
  static std::optional<QPixmap> load_brand_image();

  // The window is built hidden, with its starting contents; the shell then
  // calls refresh_devices and shows it.
  MainWindow(bool debug_mode, MapaStore& store, const EstadoSincronizacion& sync, MainWindowCallbacks callbacks,
             const std::optional<QPixmap>& brand_image = load_brand_image());
  ~MainWindow() override;

  bool debug_mode() const { return debug_mode_; }

  // Device list, selection, tabs, device panel and sync progress.
  void refresh_devices();
  void select_device(const Mac& mac);
  std::optional<Mac> selected_mac() const { return selected_mac_; }
  // Forgets the selection; the next refresh_devices picks the first device.
  void clear_selection() { selected_mac_.reset(); }
  // The selected device, or nullptr when there is none or the store lost it.
  MapaStore::DispositivoPtr selected_device() const;
  // Refills the readings table (debug mode only).
  void refresh_readings();
  void refresh_receiver(bool connected);
  // The MQTT publisher's state beside the receiver's; none while MQTT is off.
  void refresh_publication(const std::optional<std::string>& text);
  bool receiver_connected() const { return receiver_connected_; }
  // Every device's state at the last refresh, in the tabs' order.
  const std::vector<DeviceStatus>& device_statuses() const { return statuses_; }
  // A line of the card's notices (PanelNotices); nothing removes it.
  void set_panel_notice(const std::string& key, const std::optional<PanelNotice>& notice);
  // A desktop notification: an alarm the fan-out sent (the window itself
  // announces the receiver lost and back and a sensor error).
  void announce(const std::string& text);
  // "Libro guardado en {ruta}" with "Abrir carpeta", without a box; it goes
  // by itself after WORKBOOK_NOTICE_S.
  void show_saved_workbooks(const std::vector<std::filesystem::path>& paths);
  static constexpr char NOTICE_WORKBOOK[] = "libro";
  static constexpr std::int64_t WORKBOOK_NOTICE_S = std::int64_t{10} * 60;
  // The record's check: nothing when intact, else its fault, shown in red
  // among the card's notices under RECORD_NOTICE.
  void show_record_state(const std::optional<std::string>& fault);
  static constexpr const char* RECORD_NOTICE = "registro";
  // While writes to the database fail: "No se pueden guardar datos: {motivo}"
  // in red beside the receiver's state; nothing once they succeed again.
  void refresh_storage(const std::optional<std::string>& fault);
  static std::string storage_fault_text(const std::string& fault);

  // Appends one entry to the log view (debug mode only).
  void log(const std::string& text);
  // The first lines of the log view: the start line and, when the log file
  // could not be opened, its error.
  void write_opening_lines(std::string_view edition, const std::string& log_path,
                           const std::optional<std::string>& log_error);

  void _rebuild_device_tabs(const std::vector<DeviceTabEntry>& entries);
  void _refresh_device_panel();
  void _refresh_sync_progress();
  void _configure_metric_layout(bool show_humidity);
  // Enables the device entries of the more menu and pops it up under "Más".
  void show_more_menu();
  // "Ver gráfica": the chart of the selected device in a dialog over this window.
  void show_chart();
  // The dialog of show_chart, once opened.
  ChartDialog* chart_dialog() { return chart_dialog_.get(); }
  // Sizes a dialog and centres it over this window, both kept inside the screen's free area.
  void _center_dialog(QWidget& dialog, int width, int height);

  // Tab label: trimmed, "Tarnel" when empty, cut in the middle to max_length characters with "…".
  static QString _compact_device_name(const QString& name, int max_length = 12);
  // Repairs a degree marker that went through a wrong decoding ("Âº", U+FFFD before "C").
  static std::string _clean_temperature(std::optional<std::string_view> text);

  WindowHeader& header() { return header_; }
  const IdentityBlock& identity() const { return identity_; }
  const MetricPanels& metrics() const { return metrics_; }
  const PanelNotices& notices() const { return notices_; }
  QTimer& state_timer() { return state_timer_; }
  const SyncProgressBlock& sync_progress() const { return sync_block_; }
  ActionsRow& actions() { return actions_; }
  // Absent in usuario mode.
  DiagnosticsNotebook* diagnostics() { return notebook_ ? &*notebook_ : nullptr; }

 signals:
  // device_statuses() or the receiver's state changed (the tray follows them).
  void statuses_changed();
  // What the desktop should be told.
  void announced(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<DeviceTabEntry> tab_entries(const std::vector<MapaStore::DispositivoPtr>& devices);
  DevicePanelTexts panel_texts(Dispositivo& device) const;
  DevicePanelTexts no_device_texts() const;
  std::int64_t now() const;
  // The alarm layer's excursions under way, read once per refresh.
  void read_open_excursions();
  void refresh_alerts_notice();
  void open_link(const QString& link);
  MainWindowCallbacks with_own_commands(MainWindowCallbacks callbacks);
  // The charts follow the selection, new samples and saved thresholds.
  void refresh_charts();

  const bool debug_mode_;
  MapaStore& store_;
  const EstadoSincronizacion& sync_;
  const MainWindowCallbacks callbacks_;
  const UiFonts fonts_;
  std::optional<Mac> selected_mac_;
  bool receiver_connected_ = false;
  bool receiver_ever_connected_ = false;
  // The folder of the workbooks last shown, and since when.
  std::optional<std::filesystem::path> saved_folder_;
  std::int64_t saved_at_ = 0;
  std::map<std::uint64_t, Excursion> open_excursions_;
  std::vector<DeviceStatus> statuses_;

  QVBoxLayout layout_{this};
  WindowHeader header_;
  QFrame content_;
  QVBoxLayout content_layout_{&content_};
  QFrame card_;
  QVBoxLayout card_layout_{&card_};
  IdentityBlock identity_;
  SyncProgressBlock sync_block_;
  PanelNotices notices_;
  QFrame separator_top_;
  MetricPanels metrics_;
  QFrame separator_bottom_;
  ActionsRow actions_;
  std::optional<QWidget> notebook_area_;
  std::optional<QVBoxLayout> notebook_layout_;
  std::optional<DiagnosticsNotebook> notebook_;
  std::vector<QObject*> drag_handles_;
  std::unique_ptr<ChartDialog> chart_dialog_;
  QTimer state_timer_;
};

}  // namespace tarnel

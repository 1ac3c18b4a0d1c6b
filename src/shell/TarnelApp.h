#pragma once
// The application object: builds the services in their fixed order, hands
// them the three callbacks through which every worker thread reaches the
// window, runs the event loop and shuts everything down in order.
//
// Threads: everything here runs on the user-interface thread except the three
// *_threadsafe callbacks, which any thread may call; they write the log file
// or put an item on ui_queue and never touch a widget.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QObject>
#include <QPoint>
#include <QTimer>

#include "audit/ServicioAuditoria.h"
#include "informe/ServicioInformes.h"
#include "foundations/Clock.h"
#include "link/PortInfo.h"
#include "notify/CanalCorreo.h"
#include "notify/DifusorAvisos.h"
#include "notify/InactivityMonitor.h"
#include "notify/TelegramClient.h"
#include "publish/PublicacionMqtt.h"
#include "shell/AppFileLog.h"
#include "shell/UiQueue.h"
#include "shell/UiQueuePump.h"
#include "storage/ComprobacionBd.h"
#include "storage/MapaStore.h"
#include "sync/SerialManager.h"
#include "ui/DeviceActions.h"
#include "ui/MainWindow.h"
#include "ui/CorreoDialog.h"
#include "ui/MainWindowCallbacks.h"
#include "ui/MqttDialog.h"
#include "ui/ReportActions.h"
#include "ui/TelegramWizard.h"
#include "ui/WindowPlacement.h"

namespace tarnel {

// Test seams; the defaults are what the program uses.
struct TarnelAppOptions {
  // Database, log file, window state and Telegram files. Default: appdata_tarnel_dir().
  std::optional<std::filesystem::path> carpeta_datos;
  // The serial ports the receiver is looked for on. Default: enumerate_serial_ports
  // (the system's ports and TARNEL_PUERTOS_EXTRA).
  PortEnumerator enumerator;
  // Monotonic time and sleeps of the engine, the watchdog and the refresh
  // throttle. Default: system_clock().
  std::shared_ptr<Clock> clock;
  // The Telegram client's own seams (base address, CA file, secret store);
  // its data folder, clock and device lock are filled in from the above.
  TelegramOpciones telegram;
  // Whether the desktop has a notification area. Default: what Qt reports.
  std::function<bool()> tray_available;
};

// The window's placement and tray code fills these; an empty entry skips its
// step (restore_window and show_initial_window have stand-ins).
struct WindowHooks {
  // Start-up step 8: size and position before the window is first shown.
  std::function<void()> apply_initial_geometry;
  // The first idle moment of the event loop: shows the window.
  std::function<void()> show_initial_window;
  // A second start asked for the window (Windows: also from the tray).
  std::function<void()> restore_window;
  // Shutdown steps 2 and 3.
  std::function<void()> save_window_position;
  std::function<void()> remove_tray_icon;
  // After the window is gone (Windows: the native icon handles).
  std::function<void()> after_window_destroyed;
};

class TarnelApp {
 public:
  // The edition word of VERSION, also in the log view's first line.
  static constexpr std::string_view EDITION = "Tarnel";
  static constexpr std::string_view VERSION = "Tarnel 2.3.1";
  static constexpr double SYNC_UI_REFRESH_SECONDS = RefreshThrottle::SYNC_UI_REFRESH_SECONDS;
  // The exit status of a run whose close logged "Tarnel cerrado con errores".
  static constexpr int EXIT_STATUS_CLOSE_FAILED = 1;

  // Builds everything; the window is still hidden when it returns. Needs the
  // QApplication. A failed step (the database cannot be loaded, a service
  // cannot be built or started) is logged and thrown as StartupError; what
  // was built is taken down again and nothing is written to the database.
  explicit TarnelApp(std::string_view modo, TarnelAppOptions options = {});
  ~TarnelApp();
  TarnelApp(const TarnelApp&) = delete;
  TarnelApp& operator=(const TarnelApp&) = delete;

  // Runs the event loop until on_close has destroyed the window; when the loop
  // ends any other way, the shutdown still runs. Returns the exit status:
  // EXIT_STATUS_CLOSE_FAILED when a step of the close failed.
  int run();
  // The shutdown, on the user-interface thread; later calls do nothing. Each
  // step runs even when an earlier one failed (the failure is logged), so the
  // store's snapshot is always attempted.
  void on_close();
  // Brings the window back to the front (the single-instance guard's request).
  void restore_window();
  // on_close has run and the window is gone.
  bool finished() const { return finished_; }

  // The three callbacks of the services; any thread.
  void log_threadsafe(const std::string& text);
  void refresh_threadsafe();
  void receiver_state_threadsafe(bool connected);

  // The data folder, as given or the default one.
  std::filesystem::path data_folder() const;
  // Null once the window is gone.
  UiQueuePump* pump() { return pump_ ? &*pump_ : nullptr; }
  // The notification-area icon, once the window was first shown on a desktop that has one.
  TrayIcon* tray() { return placement_ ? placement_->tray() : nullptr; }

  const std::string modo;
  const bool debug_mode;
  UiQueue ui_queue;
  AppFileLog file_log;
  // The audit trail and the chain over the samples; before the store, which it rides on.
  std::unique_ptr<ServicioAuditoria> auditoria;
  std::unique_ptr<MapaStore> store;
  // The PDF reports and their signatures; before the mail channel, whose monthly e-mails draw them.
  std::unique_ptr<ServicioInformes> informes;
  // The engine's check of the database file, once after each start.
  std::unique_ptr<ComprobacionBd> comprobacion_bd;
  std::unique_ptr<TelegramClient> telegram;
  // The outbox: alarm texts from the engine and the watchdog to Telegram, the
  // broker and any other channel, kept in the database until delivered.
  DifusorAvisos avisos;
  std::unique_ptr<InactivityMonitor> inactivity;
  std::unique_ptr<SerialManager> serial;
  // Only when "mqtt.json" turns MQTT on.
  std::unique_ptr<PublicacionMqtt> mqtt;
  // Alarms by e-mail, when "correo.json" turns it on.
  std::unique_ptr<CanalCorreo> correo;
  // "window_state.json" in the data folder (empty when the folder is unknown).
  std::filesystem::path window_state_path;
  std::unique_ptr<MainWindow> root;

 private:
  void _apply_application_icon();
  // The data folder's temporary files that a killed run left, removed and logged.
  void _remove_leftover_temporaries();
  void _build_services(TarnelAppOptions& options);
  // The sealing key, the start's entries and those of a legacy map, once the store has loaded.
  void _start_audit_trail(const TarnelAppOptions& options);
  void _build_window();
  void _start_services();
  // The parts of the window that plug into the shell: the device actions and
  // dialogs, the Telegram wizard, placement, dragging and the tray. They fill
  // ui_callbacks_ and window_hooks_ here, once root exists.
  void _plug_in_ui_parts();
  // The window's callbacks, each forwarding to ui_callbacks_ as it is then.
  MainWindowCallbacks _window_callbacks();
  // The broker's state into the window's header.
  void _refresh_publication();
  void _finish_close();
  // Notes a settings file the user saved, with what changed (never a secret).
  template <typename Ajustes>
  void note_settings(std::string_view action, const Ajustes& before, const Ajustes& after);

  std::optional<std::filesystem::path> carpeta_datos_;
  std::shared_ptr<Clock> clock_;
  // Seals the record every hour while the program runs.
  QTimer seal_timer_;
  std::function<bool()> tray_available_;
  // "Avisos en el escritorio" while the tray shows: read by the fan-out's desktop channel on any thread.
  std::atomic<bool> desktop_notices_{false};
  MainWindowCallbacks ui_callbacks_;
  WindowHooks window_hooks_;
  std::optional<UiQueuePump> pump_;
  // The device actions (their export workers are waited for when they go,
  // before the store) and the window's placement and tray.
  std::unique_ptr<DeviceActions> actions_;
  std::unique_ptr<ReportActions> report_actions_;
  std::unique_ptr<WindowPlacement> placement_;
  // Context of the calls posted to the event loop: they die with the app.
  QObject context_;
  static constexpr int PUBLICATION_STATE_MS = 500;
  QTimer publication_timer_;
  // Event-loop turns the close waits for modal loops to end; a dialog that
  // refuses to close does not keep the program alive.
  static constexpr int MAX_CLOSE_TURNS = 100;
  int close_turns_ = 0;
  bool closing_ = false;
  bool close_failed_ = false;
  bool finished_ = false;
};

}  // namespace tarnel

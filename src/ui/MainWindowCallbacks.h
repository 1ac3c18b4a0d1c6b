#pragma once
// What the main window asks of the code around it: the device actions, the
// placement and tray code and the application's shutdown. Every callback
// runs on the user-interface thread; an empty one makes its control inert.

#include <cstdint>
#include <filesystem>
#include <functional>

#include <QPoint>

namespace tarnel {

struct MainWindowCallbacks {
  // Header.
  std::function<void()> minimize_window;
  // Actions row and more menu. The window answers "Ver gráfica" itself
  // when show_chart is left empty.
  std::function<void()> show_chart;
  std::function<void()> generate_excel;
  std::function<void()> configure_alarms;
  std::function<void()> rename_device;
  std::function<void()> mark_delete_flash;
  std::function<void()> assign_mac;  // the entry exists in debug mode only
  std::function<void()> delete_device;
  std::function<void()> configure_telegram;
  std::function<void()> configure_mqtt;
  std::function<void()> configure_correo;
  std::function<void()> show_audit_log;
  // "Excursiones": the selected device's excursions and their acknowledgements.
  std::function<void()> show_excursions;
  std::function<void()> show_information;
  // "Informe PDF…" and "Firmar informe…".
  std::function<void()> generate_report;
  std::function<void()> sign_report;
  // "Salir" and the window manager's close request. Called from the event
  // loop, never from inside a menu or an event handler, so that it may
  // destroy the window.
  std::function<void()> on_close;
  // Frameless dragging: a left press on a drag handle and the motion with the
  // button held, in global screen coordinates.
  std::function<void(const QPoint& global)> start_window_drag;
  std::function<void(const QPoint& global)> drag_window;
  // The window itself was moved or resized.
  std::function<void()> remember_window_position;

  // What the window reads of its surroundings. Empty: the system clock, and
  // nothing known of the alarm channels (no line about them).
  std::function<std::int64_t()> now;  // Unix seconds
  // Some channel takes alarms: subscribed Telegram chats, MQTT, e-mail.
  std::function<bool()> alerts_reach_someone;
  // "Abrir carpeta": shows a folder in the desktop's file browser; false when
  // it cannot. Empty: QDesktopServices, on every platform.
  std::function<bool(const std::filesystem::path&)> open_folder;
};

}  // namespace tarnel

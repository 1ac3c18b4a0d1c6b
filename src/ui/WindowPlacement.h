#pragma once
// Where the main window opens and how it moves: the position remembered per
// mode in "window_state.json", centring on the screen without one, the exact
// first placement (negative coordinates included, for monitors left of or
// above the main one), dragging by the header, minimising (to the tray when
// the desktop has one, else to the taskbar) and restoring, the tray icon and
// the window icon. Everything runs on the user-interface thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QIcon>
#include <QPoint>
#include <QSize>
#include <QWidget>

#include "foundations/thread_names.h"
#include "ui/MainWindowCallbacks.h"
#include "ui/TrayIcon.h"
#include "ui/WindowStateFile.h"

namespace tarnel {

inline constexpr char TEXTO_SIN_TRAY[] =
    "Sin área de notificación en este escritorio (QSystemTrayIcon); "
    "el tray no está disponible.";
// A minimised window sits near (-32000, -32000) on Windows; never save that.
inline constexpr int POSICION_MINIMIZADA = -30000;

struct WindowPlacementOptions {
  std::string modo = "usuario";
  // The mode's start size.
  QSize size;
  // The data folder's "window_state.json".
  std::filesystem::path state_file;
  LogFn log_threadsafe;
  // The tray's "Salir".
  std::function<void()> on_close;
  // The screen's free area (less its taskbars). Default: the primary screen's.
  std::function<QSize()> screen_size;
  // Default: QSystemTrayIcon::isSystemTrayAvailable.
  std::function<bool()> tray_available;
  // The tray icon now exists (it gets its devices and commands there).
  std::function<void(TrayIcon&)> tray_started;
  // "Avisos en el escritorio" as it stands: when the tray starts and each time the user switches it.
  std::function<void(bool)> desktop_notices;
};

// The key of "Avisos en el escritorio" in the window state file; on when absent.
inline constexpr std::string_view CLAVE_AVISOS_ESCRITORIO = "avisos_escritorio";

class WindowPlacement {
 public:
  WindowPlacement(QWidget& window, WindowPlacementOptions options);

  // Start-up: the mode's size and the saved or centred position, the toolkit
  // placement kept to non-negative coordinates until the first showing.
  void _apply_initial_geometry();
  // The first idle moment: icons, tray, the exact position, then the window.
  void _show_initial_window();
  void minimize_window();
  // The tray's "Abrir Tarnel" and a second start.
  void restore_window();
  void _start_window_drag(const QPoint& global);
  void _drag_window(const QPoint& global);
  // The window's own move and resize events.
  void _remember_window_position();
  // Shutdown: the last normal position into the state file.
  void _save_window_position();
  void _remove_tray_icon();

  void _move_window(int x, int y);
  void _apply_native_icons();
  void _start_tray_icon();

  std::optional<QPoint> last_window_position() const { return last_window_position_; }
  TrayIcon* tray() { return tray_.get(); }
  bool initial_window_shown() const { return initial_window_shown_; }

  // Points the placement entries of `callbacks` at the object `holder` holds
  // when they run (the window is built before the placement).
  static void fill_callbacks(MainWindowCallbacks& callbacks, const std::unique_ptr<WindowPlacement>& holder);

 private:
  QIcon tray_picture() const;

  QWidget& window_;
  const WindowPlacementOptions options_;
  const WindowStateFile state_;
  std::optional<QPoint> last_window_position_;
  std::optional<QPoint> pending_initial_position_;
  std::optional<QPoint> drag_offset_;
  bool initial_window_shown_ = false;
  std::unique_ptr<TrayIcon> tray_;
};

}  // namespace tarnel

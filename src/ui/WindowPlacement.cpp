/*
 * Places a top-level window, moves it, hides it and brings it back, and owns its tray icon.
 * _apply_initial_geometry must come before _show_initial_window: the first works out size and
 * position, the second uses up the pending position once tray and icons are set. From then on each
 * move updates last_window_position_, which restore_window puts back and _save_window_position
 * writes to the state file under the current mode.
 */
#include "ui/WindowPlacement.h"

#include <algorithm>

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>

#include "foundations/folders.h"
#include "ui/palette.h"

namespace tarnel {

namespace {

#ifdef _WIN32
// A window reached through the tray has no taskbar button of its own there.
constexpr bool kTrayReplacesTaskbarButton = true;
#else
constexpr bool kTrayReplacesTaskbarButton = false;
#endif

// Largest whole number not above a / 2.
int floor_half(int a) { return a >= 0 ? a / 2 : -((-a + 1) / 2); }

QString resource_text(const char* name) { return QString::fromStdString(path_text(resource_path(name))); }

}  // namespace

// state_ reads from options_, not from the parameter, which has been moved from by then; this
// relies on options_ being declared before state_.
WindowPlacement::WindowPlacement(QWidget& window, WindowPlacementOptions options)
    : window_(window), options_(std::move(options)), state_(options_.state_file, options_.log_threadsafe) {}

// The lambdas keep a reference to the unique_ptr itself, so it must outlive them; while it is
// empty they do nothing.
void WindowPlacement::fill_callbacks(MainWindowCallbacks& callbacks, const std::unique_ptr<WindowPlacement>& holder) {
  callbacks.minimize_window = [&holder] {
    if (holder) {
      holder->minimize_window();
    }
  };
  callbacks.start_window_drag = [&holder](const QPoint& global) {
    if (holder) {
      holder->_start_window_drag(global);
    }
  };
  callbacks.drag_window = [&holder](const QPoint& global) {
    if (holder) {
      holder->_drag_window(global);
    }
  };
  callbacks.remember_window_position = [&holder] {
    if (holder) {
      holder->_remember_window_position();
    }
  };
}

void WindowPlacement::_apply_initial_geometry() {
  QSize screen;
  if (options_.screen_size) {
    screen = options_.screen_size();
  } else if (const QScreen* primary = QGuiApplication::primaryScreen()) {
    screen = primary->availableSize();
  }
  // The mode's size, or what the screen's free area holds (a 1024 x 600
  // netbook, a large scale), never below the window's own minimum.
  QSize size = options_.size;
  // A default QSize is -1 x -1, and bounding by it would ruin the size. Example: 1280 x 800 on a
  // free area of 1024 x 560 with a minimum of 900 x 600 gives 1024 x 600.
  if (screen.isValid()) {
    size = size.boundedTo(screen).expandedTo(window_.minimumSize());
  }
  QPoint position;
  if (const auto saved = state_.read_position(options_.modo)) {
    position = *saved;
  } else {
    // A window larger than the free area, or no screen at all, gives a negative difference, which
    // becomes 0.
    position = QPoint(std::max(0, floor_half(screen.width() - size.width())),
                      std::max(0, floor_half(screen.height() - size.height())));
  }
  last_window_position_ = position;
  // Kept unclamped: a saved (-1200, 40) is moved to (0, 40) below and reaches (-1200, 40) only at
  // the first showing.
  pending_initial_position_ = position;
  window_.resize(size);
  window_.move(std::max(0, position.x()), std::max(0, position.y()));
}

void WindowPlacement::_show_initial_window() {
  if (initial_window_shown_) {
    return;
  }
  // Before the tray, whose picture may fall back on the window icon set here.
  _apply_native_icons();
  _start_tray_icon();
  // Changing window flags hides a visible window, so this precedes show().
  if (tray_ && kTrayReplacesTaskbarButton) {
    window_.setWindowFlag(Qt::Tool, true);
  }
  if (pending_initial_position_) {
    const QPoint position = *pending_initial_position_;
    pending_initial_position_.reset();
    _move_window(position.x(), position.y());
  }
  window_.show();
  initial_window_shown_ = true;
}

void WindowPlacement::_move_window(int x, int y) {
  last_window_position_ = QPoint(x, y);
  // Qt places a top-level window at negative coordinates too.
  window_.move(x, y);
}

void WindowPlacement::_apply_native_icons() {
  const QString path = resource_text("Logo Tarnel - Para Ico Instalador.ico");
  // A QIcon made from a file name is not null even when the file is missing, hence the check for
  // sizes too.
  const QIcon icon(path);
  // A missing or unreadable file leaves the toolkit's icon.
  if (!icon.isNull() && !icon.availableSizes().isEmpty()) {
    window_.setWindowIcon(icon);
  }
}

QIcon WindowPlacement::tray_picture() const {
  if (const QPixmap logo(resource_text("tarnel-logo.png")); !logo.isNull()) {
    return QIcon(logo);
  }
  if (!window_.windowIcon().isNull()) {
    return window_.windowIcon();
  }
  // Without either file: a plain square in the brand colour, so that the icon
  // can still be found and the window reached.
  QPixmap square(32, 32);
  square.fill(palette::to_qcolor(palette::ACCENT));
  return QIcon(square);
}

void WindowPlacement::_start_tray_icon() {
  if (tray_) {
    return;
  }
  const bool available = options_.tray_available ? options_.tray_available() : QSystemTrayIcon::isSystemTrayAvailable();
  if (!available) {
    if (options_.log_threadsafe) {
      options_.log_threadsafe(TEXTO_SIN_TRAY);
    }
    return;
  }
  tray_ = std::make_unique<TrayIcon>(
      tray_picture(), [this] { restore_window(); },
      [this] {
        if (options_.on_close) {
          options_.on_close();
        }
      });
  const bool notices = state_.read_flag(CLAVE_AVISOS_ESCRITORIO).value_or(true);
  tray_->set_desktop_notices(notices, [this](bool on) {
    state_.save_flag(CLAVE_AVISOS_ESCRITORIO, on);
    if (options_.desktop_notices) {
      options_.desktop_notices(on);
    }
  });
  if (options_.desktop_notices) {
    options_.desktop_notices(notices);
  }
  // Before show(), so that the listener can fill the icon's menu first.
  if (options_.tray_started) {
    options_.tray_started(*tray_);
  }
  tray_->show();
}

void WindowPlacement::_remove_tray_icon() {
  if (tray_) {
    tray_->hide();
    tray_.reset();
  }
}

// Hides the window only when a tray icon exists to bring it back.
void WindowPlacement::minimize_window() {
  if (tray_) {
    window_.hide();
  } else {
    window_.showMinimized();
  }
}

void WindowPlacement::restore_window() {
  if (window_.isMinimized()) {
    window_.showNormal();
  } else {
    window_.show();
  }
  if (last_window_position_) {
    _move_window(last_window_position_->x(), last_window_position_->y());
  }
  window_.raise();
  window_.activateWindow();
}

// Example: a press at (500, 300) on a window at (400, 280) stores (100, 20); dragging to (650,
// 310) then moves it to (550, 290).
void WindowPlacement::_start_window_drag(const QPoint& global) { drag_offset_ = global - window_.pos(); }

void WindowPlacement::_drag_window(const QPoint& global) {
  if (!drag_offset_) {
    return;
  }
  const QPoint position = global - *drag_offset_;
  _move_window(position.x(), position.y());
}

void WindowPlacement::_remember_window_position() {
  // A hidden window may still sit at the clamped start position, which must not replace the exact
  // one.
  if (window_.isVisible() && !window_.isMinimized()) {
    last_window_position_ = window_.pos();
  }
}

void WindowPlacement::_save_window_position() {
  // The window's own place, unless it is minimised, was never shown, or
  // reports the off-screen place of a minimised window.
  if (initial_window_shown_ && !window_.isMinimized()) {
    const QPoint position = window_.pos();
    // A monitor on the left, at x = -1920 say, passes; a rejected place leaves the last good
    // position to be saved.
    if (position.x() > POSICION_MINIMIZADA && position.y() > POSICION_MINIMIZADA) {
      last_window_position_ = position;
    }
  }
  if (!last_window_position_) {
    return;
  }
  state_.save_position(options_.modo, *last_window_position_);
}

}  // namespace tarnel

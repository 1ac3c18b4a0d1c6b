/*
 * Builds a two-entry menu for the icon and passes menu choices and icon clicks to later(), which
 * queues the caller's callback on the event loop.
 */
#include "ui/TrayIcon.h"

#include <QTimer>

#include "ui/style_names.h"

namespace tarnel {

TrayIcon::TrayIcon(const QIcon& picture, std::function<void()> open, std::function<void()> quit)
    : open_(menu_.addAction(QStringLiteral("Abrir Tarnel"))), quit_(nullptr), icon_(picture) {
  menu_.setObjectName(style_names::MORE_MENU);
  menu_.setDefaultAction(open_);
  menu_.addSeparator();
  quit_ = menu_.addAction(QStringLiteral("Salir"));
  // Copied, not moved: the activation handler below takes the original.
  connect(open_, &QAction::triggered, this, [this, open] { later(open); });
  connect(quit_, &QAction::triggered, this, [this, quit = std::move(quit)] { later(quit); });
  connect(&icon_, &QSystemTrayIcon::activated, this,
          [this, open = std::move(open)](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
              later(open);
            }
          });
  icon_.setToolTip(QStringLiteral("Tarnel"));
  icon_.setContextMenu(&menu_);
}

void TrayIcon::later(const std::function<void()>& command) {
  if (command) {
    // The timer holds its own copy of the command and is cancelled if this object is destroyed
    // first.
    QTimer::singleShot(0, this, command);
  }
}

}  // namespace tarnel

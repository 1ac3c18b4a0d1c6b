#pragma once
// The notification-area icon: "Abrir Tarnel" (also a click on the icon) and
// "Salir". Both run their command from the event loop, never from inside the
// menu or the icon's own signal, since "Salir" destroys the icon.

#include <functional>

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

namespace tarnel {

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  TrayIcon(const QIcon& picture, std::function<void()> open, std::function<void()> quit);

  void show() { icon_.show(); }
  void hide() { icon_.hide(); }

  QSystemTrayIcon& icon() { return icon_; }
  QMenu& menu() { return menu_; }
  QAction& open_action() { return *open_; }
  QAction& quit_action() { return *quit_; }

 private:
  void later(const std::function<void()>& command);

  QMenu menu_;
  QAction* open_;  // owned by menu_
  QAction* quit_;  // owned by menu_
  QSystemTrayIcon icon_;
};

}  // namespace tarnel

#pragma once
// The notification-area icon of a program that lives there: its picture
// tells the worst state of any logger (as it is; a red badge for an
// excursion or a sensor error; greyed while the receiver is away; a grey
// badge for a silent logger), its tooltip lists each logger and its state,
// it announces alarms on the desktop, and its menu opens the window
// ("Abrir Tarnel", also a click on the icon), on one logger, switches the
// desktop announcements ("Avisos en el escritorio") and quits ("Salir").
// Every command runs from the event loop, never from inside the menu or the
// icon's own signal, since "Salir" destroys the icon.

#include <functional>
#include <optional>
#include <vector>

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include "foundations/Mac.h"
#include "ui/DeviceHealth.h"

namespace tarnel {

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  enum class Look { normal, silent, receiver_lost, alarm };
  static constexpr int MESSAGE_MS = 10000;

  TrayIcon(const QIcon& picture, std::function<void()> open, std::function<void()> quit);

  void show() { icon_.show(); }
  void hide() { icon_.hide(); }

  // "Abrir Tarnel" on that logger.
  void set_open_device(std::function<void(const Mac&)> open_device);
  // "Avisos en el escritorio": its state, and who is told when the user switches it.
  void set_desktop_notices(bool on, std::function<void(bool)> changed);
  bool desktop_notices() const { return notices_->isChecked(); }

  // The loggers and their states: the picture, the tooltip and the menu's entries.
  void show_statuses(const std::vector<DeviceStatus>& statuses, bool receiver_connected);
  // A desktop notification, unless the user switched them off.
  void announce(const QString& text);

  Look look() const { return look_; }
  // The texts of the last notification shown, if any.
  const std::optional<QString>& last_announcement() const { return last_announcement_; }
  // The picture for a look: the program's own one, badged or greyed.
  static QIcon picture_for(const QIcon& base, Look look);
  static Look look_of(const std::vector<DeviceStatus>& statuses, bool receiver_connected);
  // "Tarnel", then one line per logger: "{nombre}: {estado}".
  static QString tooltip_of(const std::vector<DeviceStatus>& statuses, bool receiver_connected);

  QSystemTrayIcon& icon() { return icon_; }
  QMenu& menu() { return menu_; }
  QAction& open_action() { return *open_; }
  QAction& quit_action() { return *quit_; }
  QAction& desktop_notices_action() { return *notices_; }
  const std::vector<QAction*>& device_actions() const { return device_actions_; }

 private:
  void later(const std::function<void()>& command);

  QIcon base_;
  QMenu menu_;
  QAction* open_;          // owned by menu_
  QAction* devices_end_;   // the separator after the loggers' entries
  QAction* notices_;
  QAction* quit_;
  std::vector<QAction*> device_actions_;
  std::function<void(const Mac&)> open_device_;
  std::function<void(bool)> notices_changed_;
  Look look_ = Look::normal;
  std::optional<QString> last_announcement_;
  QSystemTrayIcon icon_;
};

}  // namespace tarnel

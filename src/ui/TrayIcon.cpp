/*
 * Keeps a system tray icon, its tooltip and its menu in step with the loggers' states. Each
 * show_statuses call reduces the statuses to one Look, redraws the picture if that changed, and
 * rebuilds the logger entries in the menu. Commands from the menu and the icon go through later,
 * which runs them from the event loop. Desktop messages go through announce, which obeys the
 * menu's check mark.
 */
#include "ui/TrayIcon.h"

#include <algorithm>

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include "ui/DeviceTabs.h"
#include "ui/palette.h"
#include "ui/style_names.h"

namespace tarnel {

namespace {

constexpr int kPictureSize = 64;

QString utf8(const std::string& text) { return QString::fromStdString(text); }

// Buttons and menu entries read "&" as a mnemonic marker; names show it as typed.
QString literal_text(const QString& text) {
  // A logger named "A&B" becomes "A&&B", which the menu draws as "A&B".
  QString escaped = text;
  escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
  return escaped;
}

QImage greyed(const QImage& image) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    // Reading the line as QRgb relies on the conversion to ARGB32 above, which gives each pixel 32
    // bits.
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      // Lighter than a plain grey: an icon that is away, not one that alarms.
      const int grey = std::min(255, qGray(line[x]) / 2 + 110);
      // Black becomes 110 and white 127 + 110 = 237, so contrast is halved and the picture
      // lightened. An opaque pixel's alpha drops from 255 to 170.
      line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 2 / 3);
    }
  }
  return out;
}

}  // namespace

TrayIcon::TrayIcon(const QIcon& picture, std::function<void()> open, std::function<void()> quit)
    : base_(picture),
      open_(menu_.addAction(QStringLiteral("Abrir Tarnel"))),
      devices_end_(nullptr),
      notices_(nullptr),
      quit_(nullptr),
      icon_(picture) {
  menu_.setObjectName(style_names::MORE_MENU);
  menu_.setToolTipsVisible(true);
  menu_.setDefaultAction(open_);
  menu_.addSeparator();
  // This separator is also the anchor before which show_statuses inserts the logger entries, so it
  // must exist even while hidden.
  devices_end_ = menu_.addSeparator();
  devices_end_->setVisible(false);
  notices_ = menu_.addAction(QStringLiteral("Avisos en el escritorio"));
  notices_->setCheckable(true);
  notices_->setChecked(true);
  menu_.addSeparator();
  quit_ = menu_.addAction(QStringLiteral("Salir"));
  // Copies open, because the activated connection below moves it away; that one has to stay the
  // last to use it.
  connect(open_, &QAction::triggered, this, [this, open] { later(open); });
  connect(quit_, &QAction::triggered, this, [this, quit = std::move(quit)] { later(quit); });
  connect(notices_, &QAction::toggled, this, [this](bool on) {
    if (notices_changed_) {
      notices_changed_(on);
    }
  });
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
    // Waits for the next turn of the event loop, so the command runs after the menu's or icon's
    // signal has been handled. The timer keeps its own copy of the command, and drops it if this
    // object is destroyed first.
    QTimer::singleShot(0, this, command);
  }
}

void TrayIcon::set_open_device(std::function<void(const Mac&)> open_device) { open_device_ = std::move(open_device); }

void TrayIcon::set_desktop_notices(bool on, std::function<void(bool)> changed) {
  // Emptied first, so that setChecked, which emits toggled when the state changes, reports the
  // initial value to neither the old callback nor the new one.
  notices_changed_ = {};
  notices_->setChecked(on);
  notices_changed_ = std::move(changed);
}

// The order of the tests is the priority: an alarm wins even with the receiver disconnected, and a
// lost receiver hides silent loggers.
TrayIcon::Look TrayIcon::look_of(const std::vector<DeviceStatus>& statuses, bool receiver_connected) {
  const auto any = [&statuses](auto predicate) { return std::any_of(statuses.begin(), statuses.end(), predicate); };
  if (any([](const DeviceStatus& s) { return s.health.level == HealthLevel::alarm; })) {
    return Look::alarm;
  }
  if (!receiver_connected) {
    return Look::receiver_lost;
  }
  if (any([](const DeviceStatus& s) { return s.health.kind == DeviceHealth::Kind::sin_noticias; })) {
    return Look::silent;
  }
  return Look::normal;
}

QString TrayIcon::tooltip_of(const std::vector<DeviceStatus>& statuses, bool receiver_connected) {
  QString text = QStringLiteral("Tarnel");
  for (const DeviceStatus& s : statuses) {
    text += QLatin1Char('\n') + s.name + QStringLiteral(": ") + utf8(s.health.text);
  }
  // The receiver's state is told only when there are no loggers to list.
  if (statuses.empty()) {
    text += receiver_connected ? QStringLiteral("\nConectado") : QStringLiteral("\nReceptor desconectado");
  }
  return text;
}

QIcon TrayIcon::picture_for(const QIcon& base, Look look) {
  QImage image = base.pixmap(QSize(kPictureSize, kPictureSize)).toImage().convertToFormat(QImage::Format_ARGB32);
  // An icon with no picture to give yields a null image, which could not be painted on; a plain
  // accent square replaces it.
  if (image.isNull()) {
    image = QImage(kPictureSize, kPictureSize, QImage::Format_ARGB32);
    image.fill(palette::to_qcolor(palette::ACCENT));
  }
  if (look == Look::receiver_lost) {
    image = greyed(image);
  }
  // The painter's scope closes with this block, so painting has ended before the image is
  // converted below.
  if (look == Look::alarm || look == Look::silent) {
    // A badge in the lower right corner, ringed in white so that it shows on any panel.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double size = image.width() * 0.5;
    // In a 64 by 64 image the badge is 32 wide and spans 31 to 63 on both axes, with a ring 4
    // thick.
    const QRectF badge(image.width() - size - 1.0, image.height() - size - 1.0, size, size);
    painter.setPen(QPen(Qt::white, image.width() / 16.0));
    painter.setBrush(palette::to_qcolor(look == Look::alarm ? palette::RED : palette::MUTED));
    painter.drawEllipse(badge);
  }
  return QIcon(QPixmap::fromImage(image));
}

void TrayIcon::show_statuses(const std::vector<DeviceStatus>& statuses, bool receiver_connected) {
  const Look look = look_of(statuses, receiver_connected);
  // Redrawn only when the look changes, or when the icon was built from an empty picture and still
  // has none.
  if (look != look_ || icon_.icon().isNull()) {
    look_ = look;
    icon_.setIcon(picture_for(base_, look));
  }
  icon_.setToolTip(tooltip_of(statuses, receiver_connected));

  for (QAction* action : device_actions_) {
    menu_.removeAction(action);
    // Deleted later rather than at once, since the action may still be emitting the signal that
    // led here.
    action->deleteLater();
  }
  device_actions_.clear();
  // The loggers' entries between two separators; none, one separator.
  devices_end_->setVisible(!statuses.empty());
  for (const DeviceStatus& s : statuses) {
    auto* action = new QAction(DeviceTabs::health_mark(s.health.level), literal_text(s.name), &menu_);
    action->setToolTip(s.name + QLatin1Char('\n') + utf8(s.health.text));
    // Copied for the lambda, which outlives the statuses passed to this call.
    const Mac mac = s.mac;
    connect(action, &QAction::triggered, this, [this, mac] {
      if (open_device_) {
        later([this, mac] { open_device_(mac); });
      }
    });
    // Inserting before the same anchor each time keeps the entries in the order of statuses.
    menu_.insertAction(devices_end_, action);
    device_actions_.push_back(action);
  }
}

void TrayIcon::announce(const QString& text) {
  if (!notices_->isChecked() || text.isEmpty()) {
    return;
  }
  // Recorded even when the desktop cannot show messages, but not when notices are switched off or
  // the text is empty.
  last_announcement_ = text;
  if (icon_.isVisible() && QSystemTrayIcon::supportsMessages()) {
    icon_.showMessage(QStringLiteral("Tarnel"), text, icon_.icon(), MESSAGE_MS);
  }
}

}  // namespace tarnel

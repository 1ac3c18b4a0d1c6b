// The tray icon of a program that lives there: its picture by the worst state
// of any logger, its tooltip with one line per logger, its menu's loggers and
// "Avisos en el escritorio" (kept in the window state file), and the
// announcements the window makes (receiver lost and back).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QSignalSpy>

#include "support/TempDir.h"
#include "support/qt/QtTestApplication.h"
#include "ui/TrayIcon.h"
#include "ui/WindowPlacement.h"
#include "ui/palette.h"
#include "ui_support.h"

namespace tarnel {
namespace {

using Kind = DeviceHealth::Kind;
using Look = TrayIcon::Look;

// Checks the tray icon from its static functions up to its live menu, then the announcements of a
// window. A few shared logger states feed the look, the tooltip and the menu, so each expected
// text can be traced to one constant. Menu tests trigger an action and then pump the event loop,
// because the callback that opens a logger's window arrives only from there. The notices switch is
// followed through one state file across two placements that run one after the other. The last
// test listens to the window's signal and needs no tray.
DeviceStatus status(std::uint8_t n, const char* name, Kind kind, HealthLevel level, const char* text) {
  return {test::mac_n(n), QString::fromUtf8(name), {kind, level, text}};
}

// The number given to mac_n differs for each logger, so a mac identifies one of them in the menu
// test. kSilent and kAway share the level muted, kHot and kSensor share alarm: the cases below
// cover two kinds for each of these levels.
const DeviceStatus kFine = status(1, "Cámara 1", Kind::disponible, HealthLevel::ok, "Disponible");
const DeviceStatus kSilent =
    status(2, "Congelador", Kind::sin_noticias, HealthLevel::muted, "Sin noticias desde hace 2 h 0 min");
const DeviceStatus kAway = status(3, "Obrador", Kind::receptor_desconectado, HealthLevel::muted, "Receptor desconectado");
const DeviceStatus kHot =
    status(4, "Cámara 2", Kind::fuera_de_rango, HealthLevel::alarm, "Fuera de rango desde 12:00 (máx 9.5 °C)");
const DeviceStatus kSensor = status(5, "Vitrina", Kind::error_sensor, HealthLevel::alarm, "Error de sensor");

// The program's picture: an opaque coloured square, easy to tell from grey.
QIcon base_picture() {
  // The side of 64 matches the size later asked of pixmap(), so sampled coordinates fall straight
  // on this square. Its three channels differ, and a conversion to grey shows as equal channels.
  QPixmap square(64, 64);
  square.fill(QColor(30, 120, 200));
  return QIcon(square);
}

TEST(TrayLook, TheWorstStateOfAnyLogger) {
  struct Case {
    std::vector<DeviceStatus> statuses;
    bool connected;
    Look look;
  };
  // An alarm outranks a lost receiver: {kAway, kSensor} with connected false still gives alarm.
  // With no loggers the connection alone decides between normal and receiver_lost.
  for (const Case& c : {Case{{kFine}, true, Look::normal}, Case{{}, true, Look::normal},
                        Case{{kFine, kSilent}, true, Look::silent}, Case{{kAway, kAway}, false, Look::receiver_lost},
                        Case{{}, false, Look::receiver_lost}, Case{{kFine, kHot}, true, Look::alarm},
                        Case{{kAway, kSensor}, false, Look::alarm}}) {
    EXPECT_EQ(TrayIcon::look_of(c.statuses, c.connected), c.look) << c.statuses.size() << " " << c.connected;
  }
}

TEST(TrayLook, ARedBadgeForAnAlarmAndGreyWhileTheReceiverIsAway) {
  // A QPixmap needs the application object, and this test has no fixture to create it, so the call
  // must come before base_picture().
  test::ensure_qt_application();
  const QIcon base = base_picture();
  const auto image = [&base](Look look) {
    return TrayIcon::picture_for(base, look).pixmap(QSize(64, 64)).toImage();
  };
  const QImage normal = image(Look::normal);
  EXPECT_EQ(normal.pixelColor(10, 10), QColor(30, 120, 200));
  // Close to the point where the badge is sampled below; finding the base colour here shows that
  // the normal look has no badge.
  EXPECT_EQ(normal.pixelColor(50, 50), QColor(30, 120, 200));

  const QImage alarm = image(Look::alarm);
  EXPECT_EQ(alarm.pixelColor(48, 48), palette::to_qcolor(palette::RED)) << "the badge, lower right";
  EXPECT_EQ(alarm.pixelColor(10, 10), QColor(30, 120, 200)) << "the rest as it is";

  const QImage silent = image(Look::silent);
  EXPECT_EQ(silent.pixelColor(48, 48), palette::to_qcolor(palette::MUTED));

  const QImage away = image(Look::receiver_lost);
  // Equal channels mean grey, whatever the shade. The second point lies where the other looks put
  // a badge, so a red one left there would fail.
  for (const QPoint at : {QPoint(10, 10), QPoint(48, 48)}) {
    const QColor c = away.pixelColor(at);
    EXPECT_EQ(c.red(), c.green());
    EXPECT_EQ(c.green(), c.blue());
  }
}

TEST(TrayTooltip, OneLinePerLogger) {
  EXPECT_EQ(TrayIcon::tooltip_of({kFine, kHot, kSilent}, true).toStdString(),
            "Tarnel\nCámara 1: Disponible\nCámara 2: Fuera de rango desde 12:00 (máx 9.5 °C)\n"
            "Congelador: Sin noticias desde hace 2 h 0 min");
  // Without loggers, the lost receiver takes a line of its own below the program's name.
  EXPECT_EQ(TrayIcon::tooltip_of({}, false).toStdString(), "Tarnel\nReceptor desconectado");
}

class TrayTest : public ::testing::Test {
 protected:
  TrayTest() { test::ensure_qt_application(); }
  // One pass may queue work for the next, hence several. processEvents() returns when nothing is
  // pending, so the loop cannot hang.
  static void settle() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
    }
  }
  // Hidden actions are skipped, since a menu may keep them in its list. Separators become "---" so
  // that the expected lists also check the grouping.
  static std::vector<std::string> visible_entries(QMenu& menu) {
    std::vector<std::string> out;
    for (const QAction* action : menu.actions()) {
      if (action->isVisible()) {
        out.push_back(action->isSeparator() ? "---" : action->text().toStdString());
      }
    }
    return out;
  }
};

TEST_F(TrayTest, ShowsTheLoggersAndOpensTheWindowOnOne) {
  // Declared before the tray, because the callback holds a reference to it and the tray is
  // destroyed first.
  std::vector<std::uint64_t> opened;
  TrayIcon tray(base_picture(), {}, {});
  tray.set_open_device([&opened](const Mac& mac) { opened.push_back(mac.to_long()); });
  tray.show_statuses({kFine, kHot}, true);
  EXPECT_EQ(tray.look(), Look::alarm);
  EXPECT_EQ(tray.icon().toolTip(), TrayIcon::tooltip_of({kFine, kHot}, true));
  EXPECT_THAT(visible_entries(tray.menu()), ::testing::ElementsAre("Abrir Tarnel", "---", "Cámara 1", "Cámara 2", "---",
                                                                   "Avisos en el escritorio", "---", "Salir"));
  ASSERT_EQ(tray.device_actions().size(), 2U);
  EXPECT_EQ(tray.device_actions()[1]->toolTip().toStdString(), "Cámara 2\nFuera de rango desde 12:00 (máx 9.5 °C)");
  // trigger() runs directly connected slots before it returns, so a list still empty afterwards
  // proves that the call was queued.
  tray.device_actions()[1]->trigger();
  EXPECT_TRUE(opened.empty()) << "from the event loop, not inside the menu";
  settle();
  EXPECT_EQ(opened, (std::vector<std::uint64_t>{kHot.mac.to_long()}));

  // Back to normal: the badge goes, the entries follow the list.
  tray.show_statuses({kFine}, true);
  EXPECT_EQ(tray.look(), Look::normal);
  EXPECT_EQ(tray.device_actions().size(), 1U);
  // With no loggers their separator goes too: a single "---" remains between the first entry and
  // the notices switch.
  tray.show_statuses({}, true);
  EXPECT_THAT(visible_entries(tray.menu()),
              ::testing::ElementsAre("Abrir Tarnel", "---", "Avisos en el escritorio", "---", "Salir"));
}

TEST_F(TrayTest, DesktopNoticesOnByDefaultKeptInTheStateFile) {
  test::TempDir dir;
  QWidget window;
  std::vector<bool> told;
  WindowPlacementOptions options;
  // Both placements below take these options, so the second one starts from what the first one
  // wrote.
  options.state_file = dir / "window_state.json";
  options.tray_available = [] { return true; };
  options.desktop_notices = [&told](bool on) { told.push_back(on); };
  {
    WindowPlacement placement(window, options);
    placement._start_tray_icon();
    ASSERT_NE(placement.tray(), nullptr);
    TrayIcon& tray = *placement.tray();
    EXPECT_TRUE(tray.desktop_notices());
    tray.announce(QStringLiteral("Alarma Temperatura en Dispositivo Cámara 1: 22.0ºC"));
    EXPECT_EQ(tray.last_announcement(), QStringLiteral("Alarma Temperatura en Dispositivo Cámara 1: 22.0ºC"));

    tray.desktop_notices_action().trigger();  // off
    EXPECT_FALSE(tray.desktop_notices());
    tray.announce(QStringLiteral("Receptor desconectado"));
    // With the switch off, announce() leaves the last announcement alone: the alarm text from
    // before is still there.
    EXPECT_EQ(tray.last_announcement(), QStringLiteral("Alarma Temperatura en Dispositivo Cámara 1: 22.0ºC"));
    EXPECT_EQ(WindowStateFile(options.state_file).read_flag(CLAVE_AVISOS_ESCRITORIO), false);
  }
  // The next start keeps it off, and a saved position keeps the switch.
  WindowPlacement placement(window, options);
  placement._start_tray_icon();
  EXPECT_FALSE(placement.tray()->desktop_notices());
  EXPECT_TRUE(WindowStateFile(options.state_file).save_position("usuario", QPoint(10, 20)));
  EXPECT_EQ(WindowStateFile(options.state_file).read_flag(CLAVE_AVISOS_ESCRITORIO), false);
  // One call at each start and one at the click: true by default, false when switched off, false
  // again when the second placement reads the file.
  EXPECT_EQ(told, (std::vector<bool>{true, false, false}));
}

class WindowAnnouncementsTest : public test::WindowTest {};

TEST_F(WindowAnnouncementsTest, TheReceiverLostAndBack) {
  auto window = make_window(false);
  QSignalSpy spy(window.get(), &MainWindow::announced);
  window->refresh_receiver(true);  // the first connection is no news
  // Only a change is announced: the calls true, false, false, true give two signals, one for the
  // loss and one for the return.
  window->refresh_receiver(false);
  window->refresh_receiver(false);
  window->refresh_receiver(true);
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy[0][0].toString(), QStringLiteral("Receptor desconectado"));
  EXPECT_EQ(spy[1][0].toString(), QStringLiteral("Receptor conectado de nuevo"));
  // A text announced directly travels by the same signal, which makes the count three.
  window->announce("Excursión en Dispositivo Cámara 1: por encima de 8.0ºC");
  EXPECT_EQ(spy.count(), 3);
}

}  // namespace
}  // namespace tarnel

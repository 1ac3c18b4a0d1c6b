// MQTT reached from the window: "Más" > "Configurar MQTT" saved turns the
// publisher on at once, the header shows its state beside the receiver's,
// and "Información" says how far the selected logger was acknowledged.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "foundations/readings.h"
#include "shell/TarnelApp.h"
#include "app_support.h"
#include "shell_gui_support.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "support/mqtt/BrokerMosquitto.h"
#include "ui/MqttDialog.h"

namespace tarnel {
namespace {

using ::testing::StartsWith;

const Mac kMac({25, 3, 17, 0, 0, 7});

// Runs the application in usuario mode against a real broker, with one stored logger. The
// constructor's body runs once the members exist, so the device is stored in a folder that is
// already there. The folder is declared first because the environment values and the broker take
// their paths from it.
class AppMqttTest : public ::testing::Test {
 protected:
  AppMqttTest() {
    test::ensure_qt_application();
    test::guardar_dispositivo(datos(), kMac, "Cámara");
  }

  std::unique_ptr<TarnelApp> make_app() { return test::app_de_prueba("usuario", datos()); }

  // Runs the event loop until the header's broker line reads so (empty: hidden).
  static bool header_reads(TarnelApp& app, const std::function<bool(const QLabel&)>& condition) {
    // The limit is measured on the real clock, because the connection to the broker takes real
    // time while the application's own clock is a manual one.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (condition(app.root->header().publication_label())) {
        return true;
      }
    }
    return false;
  }

  std::filesystem::path datos() const { return dir / "datos"; }

  test::TempDir dir;
  test::ScopedEnv appdata{"APPDATA", (dir / "appdata").string()};
  test::ScopedEnv home{"HOME", dir.path().string()};
  test::ScopedEnv extra_ports{"TARNEL_PUERTOS_EXTRA", std::nullopt};
  test::BrokerMosquitto broker{dir.path()};
};

TEST_F(AppMqttTest, SavedFromTheMenuItRunsAndTheWindowShowsIt) {
  auto app = make_app();
  QCoreApplication::processEvents();
  EXPECT_TRUE(app->root->header().publication_label().isHidden()) << "nothing while MQTT is off";

  QAction* entry = nullptr;
  for (QAction* action : app->root->actions().more_menu().actions()) {
    if (action->text() == QStringLiteral("Configurar MQTT")) {
      entry = action;
    }
  }
  ASSERT_NE(entry, nullptr);
  bool filled = false;
  // Queued before the trigger, which returns only when the dialog closes; the dialog's event loop
  // then runs this and fills the form.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<MqttDialog*>(QApplication::activeModalWidget());
    // A failed assertion here leaves only the lambda, so "filled" tells the test whether the form
    // was completed and saved.
    ASSERT_NE(dialog, nullptr);
    dialog->activado().setChecked(true);
    dialog->servidor().setText("127.0.0.1");
    dialog->puerto().setValue(broker.puerto());
    dialog->instancia().setText("sala");
    dialog->save_button().click();
    filled = true;
  });
  entry->trigger();
  ASSERT_TRUE(filled);
  EXPECT_TRUE(app->mqtt->activa());
  ASSERT_TRUE(header_reads(*app, [](const QLabel& l) {
    return l.isVisible() && l.text() == QStringLiteral("MQTT: conectado a 127.0.0.1");
  })) << app->root->header().publication_label().text().toStdString();

  // "Información" of the selected logger, once its ten positions are acknowledged.
  QString information;
  // Opens the box, copies its text, accepts it and tells whether the text reports position 10 of
  // 10. The answer is queued first, as with the dialog above, since the box blocks the trigger.
  const auto read_information = [&] {
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      information = box->text();
      box->accept();
    });
    app->root->actions().show_more_menu(true);
    app->root->actions().more_menu().hide();
    for (QAction* action : app->root->actions().more_menu().actions()) {
      if (action->text() == QStringLiteral("Información")) {
        action->trigger();
      }
    }
    return information.contains(QStringLiteral("MQTT: publicado hasta la muestra 10 de 10"));
  };
  bool acknowledged = false;
  // Acknowledgements arrive while events are processed, so the box is opened again on each
  // attempt, up to 200 times, until the text has caught up.
  for (int attempt = 0; attempt < 200 && !acknowledged; ++attempt) {
    acknowledged = read_information();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  EXPECT_TRUE(acknowledged) << information.toStdString();

  broker.parar();
  // The text in parentheses is the reason for the lost connection and varies, so just the
  // beginning is compared, in the label and in its tooltip.
  EXPECT_TRUE(header_reads(*app, [](const QLabel& l) {
    return l.isVisible() && l.text().startsWith(QStringLiteral("MQTT: sin conexión ("));
  })) << app->root->header().publication_label().text().toStdString();
  EXPECT_THAT(app->root->header().publication_label().toolTip().toStdString(), StartsWith("MQTT: sin conexión ("));
  app->on_close();
}

}  // namespace
}  // namespace tarnel

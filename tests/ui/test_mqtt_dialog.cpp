// The MQTT settings dialog against a real broker on loopback: the connection
// test's two outcomes, a file it could not read, and what Guardar writes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>
#include <fstream>

#include "support/TempDir.h"
#include "support/file_bytes.h"
#include "support/mqtt/BrokerMosquitto.h"
#include "ui/MqttDialog.h"
#include "ui_support.h"

namespace tarnel {
namespace {

using ::testing::HasSubstr;

// Drives the dialog through its own widgets and then checks two things: what it shows and what
// stands in mqtt.json in the test's directory. Both tests open dialogs with abrir(), which gives
// each one the same path, so a file written beforehand or left by an earlier dialog is what the
// next one meets. Saved settings are read back with a separate FicheroAjustesMqtt.
class MqttDialogTest : public test::WindowTest {
 protected:
  // Assigning window destroys the MainWindow of an earlier call, and the dialog is given that
  // window by reference. A dialog from a previous call should therefore be gone before the next
  // one is opened.
  std::unique_ptr<MqttDialog> abrir() {
    window = make_window(false);
    return std::make_unique<MqttDialog>(*window, FicheroAjustesMqtt(dir / "mqtt.json", nullptr), nullptr, 10000);
  }

  // Held by the fixture so that it outlives the dialog, which is a local of the test body.
  std::unique_ptr<MainWindow> window;
};

TEST_F(MqttDialogTest, ConnectionTestShowsTheBrokerOrTheErrorInRed) {
  test::BrokerMosquitto broker(dir.path(),
                               {.tls = false, .usuario = std::pair<std::string, std::string>("pc", "bien")});
  auto dialog = abrir();
  EXPECT_EQ(dialog->windowTitle(), "Configurar MQTT");
  EXPECT_FALSE(dialog->activado().isChecked());
  EXPECT_EQ(dialog->servidor().text(), "localhost");
  EXPECT_EQ(dialog->puerto().value(), 1883);
  dialog->servidor().setText("127.0.0.1");
  dialog->puerto().setValue(broker.puerto());
  dialog->usuario().setText("pc");
  dialog->contrasena().setText("mal");
  // The result is read straight after the click, with no waiting: the connection attempt has to
  // finish inside the click handler.
  QTest::mouseClick(&dialog->probar_button(), Qt::LeftButton);
  EXPECT_TRUE(dialog->resultado_es_error());
  EXPECT_THAT(dialog->resultado().text().toStdString(),
              HasSubstr("No se pudo conectar con 127.0.0.1:" + std::to_string(broker.puerto()) +
                        ": usuario o contraseña incorrectos"));

  dialog->contrasena().setText("bien");
  QTest::mouseClick(&dialog->probar_button(), Qt::LeftButton);
  EXPECT_FALSE(dialog->resultado_es_error());
  EXPECT_EQ(dialog->resultado().text().toStdString(), "Conectado a 127.0.0.1:" + std::to_string(broker.puerto()));
  // Testing saves nothing.
  EXPECT_FALSE(std::filesystem::exists(dir / "mqtt.json"));
}

TEST_F(MqttDialogTest, AnUnreadableFileIsShownAndOnlyReplacedBySaving) {
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // dialog opens.
  std::ofstream(dir / "mqtt.json") << "{roto";
  {
    auto dialog = abrir();
    EXPECT_TRUE(dialog->resultado_es_error());
    EXPECT_THAT(dialog->resultado().text().toStdString(), HasSubstr("Ajustes MQTT no válidos"));
    dialog->reject();
  }
  EXPECT_EQ(test::file_bytes(dir / "mqtt.json"), "{roto");

  auto dialog = abrir();
  dialog->activado().setChecked(true);
  // The blanks at both ends are deliberate: the value read back below must come without them.
  dialog->servidor().setText(" broker.planta ");
  dialog->instancia().setText("sala-2");
  dialog->home_assistant().setChecked(false);
  QTest::mouseClick(&dialog->save_button(), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  const auto leidos = FicheroAjustesMqtt(dir / "mqtt.json", nullptr).leer();
  EXPECT_TRUE(leidos.activado);
  EXPECT_EQ(leidos.servidor, "broker.planta");
  EXPECT_EQ(leidos.instancia, "sala-2");
  EXPECT_FALSE(leidos.home_assistant);
}

}  // namespace
}  // namespace tarnel

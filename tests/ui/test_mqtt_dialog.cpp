// The MQTT settings dialog against a real broker on loopback: the connection
// test's two outcomes, a file it could not read, and what Guardar writes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QFontInfo>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>

#include "action_support.h"
#include "support/TempDir.h"
#include "support/file_bytes.h"
#include "support/mqtt/BrokerMosquitto.h"
#include "ui/MqttDialog.h"
#include "ui/style_names.h"
#include "ui_support.h"

namespace tarnel {
namespace {

using ::testing::HasSubstr;

// Each test opens an MqttDialog over mqtt.json in the test's own directory, sets its widgets
// through the accessors, clicks real buttons and then looks at the dialog, the file or both. The
// checks follow a click directly with no waiting, so they rely on the dialog finishing its work
// before mouseClick returns. What was saved is read back through a FicheroAjustesMqtt rather than
// from the dialog's widgets.
class MqttDialogTest : public test::WindowTest {
 protected:
  // Every call replaces window, which destroys the previous one, so a dialog from an earlier call
  // must be gone before this is called again.
  std::unique_ptr<MqttDialog> abrir() {
    window = make_window(false);
    return std::make_unique<MqttDialog>(*window, FicheroAjustesMqtt(dir / "mqtt.json", nullptr), nullptr, 10000);
  }

  // Held by the fixture because the dialogs are built on *window: locals of a test body are
  // destroyed before the fixture's members, so the window outlives them.
  std::unique_ptr<MainWindow> window;
};

TEST_F(MqttDialogTest, ConnectionTestShowsTheBrokerOrTheErrorInRed) {
  test::BrokerMosquitto broker(dir.path(),
                               {.tls = false, .usuario = std::pair<std::string, std::string>("pc", "bien")});
  auto dialog = abrir();
  EXPECT_EQ(dialog->windowTitle(), "Configurar MQTT");
  // No mqtt.json has been written yet, so these are the values the dialog starts with when there
  // is nothing to read.
  EXPECT_FALSE(dialog->activado().isChecked());
  EXPECT_EQ(dialog->servidor().text(), "localhost");
  EXPECT_EQ(dialog->puerto().value(), 1883);
  dialog->servidor().setText("127.0.0.1");
  dialog->puerto().setValue(broker.puerto());
  dialog->usuario().setText("pc");
  dialog->contrasena().setText("mal");
  QTest::mouseClick(&dialog->probar_button(), Qt::LeftButton);
  EXPECT_TRUE(dialog->resultado_es_error());
  EXPECT_THAT(dialog->resultado().text().toStdString(),
              HasSubstr("No se pudo conectar con 127.0.0.1:" + std::to_string(broker.puerto()) +
                        ": usuario o contraseña incorrectos"));

  // The same dialog is used again, so this also proves that a success clears the error state left
  // by the failed attempt.
  dialog->contrasena().setText("bien");
  QTest::mouseClick(&dialog->probar_button(), Qt::LeftButton);
  EXPECT_FALSE(dialog->resultado_es_error());
  EXPECT_EQ(dialog->resultado().text().toStdString(), "Conectado a 127.0.0.1:" + std::to_string(broker.puerto()));
  // Testing saves nothing.
  EXPECT_FALSE(std::filesystem::exists(dir / "mqtt.json"));
}

TEST_F(MqttDialogTest, AnUnreadableFileIsShownAndOnlyReplacedBySaving) {
  // The temporary stream is closed at the end of this statement, so the broken JSON is on disk
  // before the dialog reads it.
  std::ofstream(dir / "mqtt.json") << "{roto";
  {
    auto dialog = abrir();
    EXPECT_TRUE(dialog->resultado_es_error());
    EXPECT_THAT(dialog->resultado().text().toStdString(), HasSubstr("Ajustes MQTT no válidos"));
    dialog->reject();
  }
  // Compared byte for byte: neither opening the dialog nor rejecting it may touch a file that
  // could not be parsed.
  EXPECT_EQ(test::file_bytes(dir / "mqtt.json"), "{roto");

  auto dialog = abrir();
  dialog->activado().setChecked(true);
  // The surrounding spaces are deliberate: the file must end up with "broker.planta".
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

// The password field of both settings dialogs: the stored password never
// shows, a save with the field left empty keeps it, one typed replaces it.
TEST_F(MqttDialogTest, AStoredPasswordIsKeptUntilAnotherIsTyped) {
  window = make_window(false);
  const auto secretos = std::make_shared<test::MemorySecretStore>();
  const FicheroAjustesMqtt fichero(dir / "mqtt.json", secretos);
  AjustesMqtt ajustes;
  ajustes.instancia = "sala-1";
  ajustes.usuario = "pc";
  ajustes.contrasena = "secreta";
  fichero.escribir(ajustes);

  // Opens a fresh dialog on the same settings, saves with the given text in the password field and
  // returns the password then stored. Calls build on each other: "" leaves "secreta" in place,
  // then "otra" replaces it.
  const auto guardar_con = [&](const QString& tecleada) {
    MqttDialog dialog(*window, fichero, nullptr);
    EXPECT_TRUE(dialog.contrasena().text().isEmpty());
    EXPECT_EQ(dialog.contrasena().placeholderText(), "(sin cambios)");
    EXPECT_EQ(dialog.contrasena().echoMode(), QLineEdit::Password);
    dialog.contrasena().setText(tecleada);
    QTest::mouseClick(&dialog.save_button(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    return fichero.leer().contrasena;
  };
  EXPECT_EQ(guardar_con(""), "secreta");
  EXPECT_EQ(guardar_con("otra"), "otra");

  // With no password stored there is nothing to keep, so the "(sin cambios)" hint must be absent.
  // The write has to come before the dialog is built, since the dialog shows what it finds at that
  // point.
  ajustes.contrasena.clear();
  fichero.escribir(ajustes);
  MqttDialog sin_contrasena(*window, fichero, nullptr);
  EXPECT_TRUE(sin_contrasena.contrasena().placeholderText().isEmpty());
  EXPECT_TRUE(sin_contrasena.ajustes().contrasena.empty());
}

// One refused input. clave is the key passed to refusal() and must be spelled as in the test's
// list of fields; change spoils that one field, and motivo need only be a part of the message
// shown.
struct RefusalCase {
  const char* name;
  const char* clave;
  std::function<void(MqttDialog&)> change;
  const char* motivo;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RefusalCase; failures then print the case name instead of raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class MqttDialogRefusalTest : public MqttDialogTest, public ::testing::WithParamInterface<RefusalCase> {};

// What reading would refuse is shown beside its field, the dialog stays open
// and nothing is written; once mended, Guardar saves.
TEST_P(MqttDialogRefusalTest, ShownBesideTheFieldAndNothingIsSaved) {
  const RefusalCase& c = GetParam();
  auto dialog = abrir();
  dialog->activado().setChecked(true);
  // A valid instance name goes in before change runs, so the spoiled field is the only one with a
  // reason to be refused. For instancia_con_barra, change then overwrites "sala-1" with "pc/1".
  dialog->instancia().setText("sala-1");
  c.change(*dialog);
  QTest::mouseClick(&dialog->save_button(), Qt::LeftButton);
  EXPECT_NE(dialog->result(), QDialog::Accepted);
  EXPECT_FALSE(std::filesystem::exists(dir / "mqtt.json"));
  EXPECT_THAT(dialog->refusal(c.clave).toStdString(), HasSubstr(c.motivo));
  for (const char* otra : {"servidor", "puerto", "prefijo", "instancia", "discovery_prefijo"}) {
    // Converted to std::string because comparing two const char* would compare addresses, not
    // text.
    if (std::string(otra) != c.clave) {
      EXPECT_TRUE(dialog->refusal(otra).isEmpty()) << otra;
    }
  }
  // Testing the connection refuses it the same way, without trying.
  QTest::mouseClick(&dialog->probar_button(), Qt::LeftButton);
  EXPECT_FALSE(dialog->refusal(c.clave).isEmpty());
  EXPECT_TRUE(dialog->resultado().text().isEmpty());

  // Mends every text field that some case spoils, so the same ending serves all the cases. The
  // port is left alone because no case changes it.
  dialog->servidor().setText("127.0.0.1");
  dialog->prefijo().setText("planta/tarnel");
  dialog->instancia().setText("sala-1");
  dialog->discovery_prefijo().setText("homeassistant");
  QTest::mouseClick(&dialog->save_button(), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(dialog->refusal(c.clave).isEmpty());
  const auto leidos = FicheroAjustesMqtt(dir / "mqtt.json", nullptr).leer();
  EXPECT_EQ(leidos.instancia, "sala-1");
  EXPECT_EQ(leidos.prefijo, "planta/tarnel");
}

// The last argument turns each name into the test's suffix, so names must be unique and hold only
// letters, digits and underscores. In prefijo_vacio the text is two spaces, which must be reported
// as empty just like "".
INSTANTIATE_TEST_SUITE_P(
    Settings, MqttDialogRefusalTest,
    ::testing::Values(
        RefusalCase{"instancia_con_barra", "instancia", [](MqttDialog& d) { d.instancia().setText("pc/1"); },
                    "\"instancia\" debe ser un nombre sin '/', '+' ni '#'"},
        RefusalCase{"prefijo_con_comodin", "prefijo", [](MqttDialog& d) { d.prefijo().setText("tarnel/#"); },
                    "\"prefijo\" debe ser un tema MQTT sin comodines"},
        RefusalCase{"prefijo_acabado_en_barra", "prefijo", [](MqttDialog& d) { d.prefijo().setText("tarnel/"); },
                    "no puede empezar ni terminar por '/'"},
        RefusalCase{"prefijo_vacio", "prefijo", [](MqttDialog& d) { d.prefijo().setText("  "); },
                    "\"prefijo\" está vacío"},
        RefusalCase{"servidor_vacio", "servidor", [](MqttDialog& d) { d.servidor().setText(""); },
                    "\"servidor\" está vacío"},
        RefusalCase{"descubrimiento_vacio", "discovery_prefijo",
                    [](MqttDialog& d) { d.discovery_prefijo().setText(""); }, "\"discovery_prefijo\" está vacío"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MqttDialogTest, EveryFieldTakesTheSameFontAndTheTestIsAButton) {
  auto dialog = abrir();
  // Polishing applies the style, including any style sheet fonts; without it the fonts read below
  // might not be the ones shown.
  dialog->ensurePolished();
  const QFontInfo reference(dialog->servidor().font());
  for (QWidget* field : dialog->fields()) {
    field->ensurePolished();
    // QFontInfo describes the font actually used after matching, whereas QFont only holds the one
    // requested.
    const QFontInfo info(field->font());
    EXPECT_EQ(info.family(), reference.family()) << field->metaObject()->className();
    EXPECT_EQ(info.pointSize(), reference.pointSize()) << field->metaObject()->className();
  }
  EXPECT_FALSE(dialog->probar_button().isFlat());
  EXPECT_EQ(dialog->probar_button().objectName(), style_names::DIALOG_BUTTON);
}

TEST_F(MqttDialogTest, TheCaFileIsPickedFromAFileDialog) {
  const auto ca = dir / "ca de la planta.pem";
  std::ofstream(ca) << "-----BEGIN CERTIFICATE-----\n";
  auto dialog = abrir();
  QString title;
  // Must be queued before the click: the file dialog is modal and blocks inside mouseClick, so
  // only its nested event loop can run this. Capturing by reference works because the callback
  // runs while the test body is still waiting there.
  QTimer::singleShot(0, [&] {
    auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(picker, nullptr);
    title = picker->windowTitle();
    picker->selectFile(QString::fromStdString(ca.string()));
    // accept() is protected in QFileDialog, so it is invoked by name as a slot.
    QMetaObject::invokeMethod(picker, "accept");
  });
  QTest::mouseClick(&dialog->ca_button(), Qt::LeftButton);
  EXPECT_EQ(title, "Fichero CA");
  EXPECT_EQ(dialog->ca().text().toStdString(), ca.string());
  // ajustes() reflects the field at once, with no save needed; the spaces in the file name must
  // survive unchanged.
  EXPECT_EQ(dialog->ajustes().ca, ca.string());
}

}  // namespace
}  // namespace tarnel

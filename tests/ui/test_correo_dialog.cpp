// The e-mail settings dialog against a real SMTP server on loopback: the test
// message's outcomes, what Guardar refuses and writes, a file it could not read.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <fstream>

#include "support/TempDir.h"
#include "support/eventually.h"
#include "support/file_bytes.h"
#include "support/smtp/ServidorSmtp.h"
#include "ui/CorreoDialog.h"
#include "ui_support.h"

namespace tarnel {
namespace {

using ::testing::HasSubstr;
using ::testing::SizeIs;

class CorreoDialogTest : public test::WindowTest {
 protected:
  // The main window is made on the first call and shared by later ones. Each dialog gets its own
  // FicheroAjustesCorreo on the same path, so a reopened dialog shows what is on disk. informe_pdf
  // is read here and has to be set before the call.
  std::unique_ptr<CorreoDialog> abrir() {
    if (!window) {
      window = make_window(false);
    }
    return std::make_unique<CorreoDialog>(*window, FicheroAjustesCorreo(dir / "correo.json", nullptr), nullptr,
                                          informe_pdf, 20.0);
  }
  // Fills the fields for the test's server.
  static void rellenar(CorreoDialog& d, const test::ServidorSmtp& servidor) {
    // The server listens on loopback with its own certificate authority, so the dialog needs that
    // CA file to accept the connection.
    d.servidor().setText("127.0.0.1");
    d.puerto().setValue(servidor.puerto());
    d.ca().setText(QString::fromStdString(servidor.ca().string()));
    d.remitente().setText("tarnel@planta.example");
    d.destinatarios().setText("calidad@planta.example; turno@planta.example");
  }
  // The test occupies the GUI thread, so the events that end the sending are handled only if the
  // condition pumps them. Gives up after 30 seconds, and callers assert on the result.
  static bool esperar_respuesta(CorreoDialog& d) {
    return test::eventually([&] {
      QApplication::processEvents();
      return !d.enviando();
    }, std::chrono::seconds(30));
  }

  // Owned by the fixture, so it outlives the dialogs, which are locals of the test bodies and hold
  // on to the window they were opened from.
  std::unique_ptr<MainWindow> window;
  bool informe_pdf = true;
};

TEST_F(CorreoDialogTest, TheTestMessageNamesTheRecipientsOrTheReasonInRed) {
  test::ServidorSmtp servidor(dir.path());
  auto dialog = abrir();
  EXPECT_EQ(dialog->windowTitle(), "Configurar correo");
  // With no settings file yet, the dialog shows its defaults: disabled, port 587 and the first
  // security option.
  EXPECT_FALSE(dialog->activado().isChecked());
  EXPECT_EQ(dialog->puerto().value(), 587);
  EXPECT_EQ(dialog->seguridad().currentIndex(), 0);
  rellenar(*dialog, servidor);

  QTest::mouseClick(&dialog->prueba_button(), Qt::LeftButton);
  ASSERT_TRUE(esperar_respuesta(*dialog));
  EXPECT_FALSE(dialog->resultado_es_error()) << dialog->resultado().text().toStdString();
  EXPECT_EQ(dialog->resultado().text().toStdString(), "Correo enviado a calidad@planta.example, turno@planta.example");
  const auto recibidos = servidor.esperar(2);
  // One message per recipient: the two addresses typed with a semicolon arrive as two deliveries.
  ASSERT_THAT(recibidos, SizeIs(2));
  EXPECT_EQ(recibidos[0].asunto, "[Tarnel] Correo de prueba");
  EXPECT_TRUE(recibidos[0].tls);
  // Testing saves nothing.
  EXPECT_FALSE(std::filesystem::exists(dir / "correo.json"));

  // Without the CA file the server's certificate is not trusted: nothing goes.
  dialog->ca().clear();
  QTest::mouseClick(&dialog->prueba_button(), Qt::LeftButton);
  ASSERT_TRUE(esperar_respuesta(*dialog));
  EXPECT_TRUE(dialog->resultado_es_error());
  EXPECT_EQ(dialog->resultado().text().toStdString(), "El certificado del servidor de correo no es de confianza");
  // The count is still two, so the failed attempt delivered nothing.
  EXPECT_THAT(servidor.recibidos(), SizeIs(2));

  // What cannot be sent at all is said beside its field before anything is tried.
  dialog->destinatarios().setText("calidad");
  QTest::mouseClick(&dialog->prueba_button(), Qt::LeftButton);
  // Checked right after the click with no events processed: the refusal is immediate and no
  // sending was started.
  EXPECT_FALSE(dialog->enviando());
  EXPECT_THAT(dialog->refusal("destinatarios").toStdString(), HasSubstr("«calidad» no es una dirección de correo válida"));
  // The certificate error of the previous attempt must be gone, or it would read as the outcome of
  // this one.
  EXPECT_EQ(dialog->resultado().text(), QString());
  dialog->destinatarios().clear();
  QTest::mouseClick(&dialog->prueba_button(), Qt::LeftButton);
  // An empty list has its own message, different from the one for a malformed address.
  EXPECT_EQ(dialog->refusal("destinatarios"), QStringLiteral("\"destinatarios\" está vacío"));
  EXPECT_THAT(servidor.recibidos(), SizeIs(2));
}

// Destroys the dialog while its worker is still talking to a server set up with the mudo option.
TEST_F(CorreoDialogTest, ClosingWhileTheTestMessageIsOnItsWayAbandonsIt) {
  test::OpcionesServidorSmtp mudo;
  mudo.mudo = true;
  test::ServidorSmtp servidor(dir.path(), mudo);
  auto dialog = abrir();
  rellenar(*dialog, servidor);
  QTest::mouseClick(&dialog->prueba_button(), Qt::LeftButton);
  EXPECT_TRUE(dialog->enviando());
  // The button stays disabled while a message is under way, so a second one cannot be started from
  // it.
  EXPECT_FALSE(dialog->prueba_button().isEnabled());
  dialog.reset();  // waits for the worker, which gives up at once
  // Handles whatever is still queued now that the dialog is gone; nothing left there may touch it.
  QApplication::processEvents();
}

TEST_F(CorreoDialogTest, SavingRefusesWhatReadingWouldAndWritesTheRest) {
  // The stream is a temporary, so the file is flushed and closed before the dialog reads it.
  std::ofstream(dir / "correo.json") << "{roto";
  {
    auto dialog = abrir();
    EXPECT_TRUE(dialog->resultado_es_error());
    EXPECT_THAT(dialog->resultado().text().toStdString(), HasSubstr("Ajustes de correo no válidos"));
    dialog->reject();
  }
  // Opening and cancelling must not replace a file that could not be read, since the user may
  // still want to repair it.
  EXPECT_EQ(test::file_bytes(dir / "correo.json"), "{roto");

  auto dialog = abrir();
  dialog->activado().setChecked(true);
  // The spaces around the name are dropped on saving, as the value read back below shows.
  dialog->servidor().setText(" smtp.planta.example ");
  dialog->seguridad().setCurrentIndex(1);
  dialog->puerto().setValue(465);
  dialog->remitente().setText("tarnel@planta.example");
  dialog->destinatarios().setText("calidad@planta.example, turno@planta.example");
  dialog->escalado().setText("director@planta.example");
  // The hour needs two digits: 7:30 is refused and 07:30 is accepted.
  dialog->resumen_diario().setText("7:30");
  QTest::mouseClick(&dialog->save_button(), Qt::LeftButton);
  EXPECT_NE(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->refusal("resumen_diario"),
            QStringLiteral("\"resumen_diario\" debe ser una hora HH:MM o estar vacío"));
  EXPECT_EQ(dialog->refusal("destinatarios"), QString());
  // One refused field holds back the whole save: the valid fields are not written either, and the
  // dialog stays open.
  EXPECT_EQ(test::file_bytes(dir / "correo.json"), "{roto");

  dialog->resumen_diario().setText("07:30");
  dialog->informe_mensual().setChecked(true);
  QTest::mouseClick(&dialog->save_button(), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  // Read with a new object, so the values come from the file and not from the dialog. Index 1 of
  // the security list has to come back as tls.
  const auto leidos = FicheroAjustesCorreo(dir / "correo.json", nullptr).leer();
  EXPECT_TRUE(leidos.activado);
  EXPECT_EQ(leidos.servidor, "smtp.planta.example");
  EXPECT_EQ(leidos.seguridad, SeguridadCorreo::tls);
  EXPECT_EQ(leidos.puerto, 465);
  EXPECT_EQ(leidos.destinatarios, (std::vector<std::string>{"calidad@planta.example", "turno@planta.example"}));
  EXPECT_EQ(leidos.escalado, std::vector<std::string>{"director@planta.example"});
  EXPECT_EQ(leidos.resumen_diario, "07:30");
  EXPECT_TRUE(leidos.informe_mensual);

  // Opened again, the dialog shows what was saved.
  auto otra = abrir();
  // The list is split into addresses on saving and joined again with a comma and a space on
  // opening.
  EXPECT_EQ(otra->destinatarios().text().toStdString(), "calidad@planta.example, turno@planta.example");
  EXPECT_EQ(otra->seguridad().currentIndex(), 1);
  EXPECT_FALSE(otra->resultado_es_error());
  otra->reject();

  // Without a PDF report module the monthly box cannot be changed, and saving keeps what the file says.
  informe_pdf = false;
  auto sin_pdf = abrir();
  EXPECT_FALSE(sin_pdf->informe_mensual().isEnabled());
  EXPECT_TRUE(sin_pdf->informe_mensual().isChecked());
  // Saving succeeds although the box is disabled, and the stored true has to survive: a disabled
  // box must not be written as false.
  ASSERT_TRUE(sin_pdf->guardar());
  EXPECT_TRUE(FicheroAjustesCorreo(dir / "correo.json", nullptr).leer().informe_mensual);
}

}  // namespace
}  // namespace tarnel

// The report dialogs on a data folder as the program keeps it: "Informe PDF…"
// writes the chosen period's report where the file dialog says, "Firmar
// informe…" signs what Tarnel wrote and refuses anything else.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <fstream>

#include "foundations/folders.h"
#include "foundations/time_texts.h"
#include "informe_prueba.h"
#include "support/eventually.h"
#include "support/qt/QtTestApplication.h"
#include "ui/FirmaDialog.h"
#include "ui/InformeDialog.h"

namespace tarnel {
namespace {

using test::crudo;
using test::Fila;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A text that does not match the format makes value() throw, so a mistyped date ends the test
// instead of giving a wrong time.
std::int64_t local(const char* texto) { return parse_local_time(texto, "%d/%m/%Y %H:%M:%S").value(); }

// The waiting happens on the interface thread, so the loop itself has to run the event queue;
// otherwise nothing the dialog queues for that thread would be handled. It gives up with false
// after 60 seconds, hence the ASSERT around the calls. A template because both dialogs offer
// working().
template <typename Dialogo>
bool terminado(Dialogo& d) {
  return test::eventually(
      [&] {
        QApplication::processEvents();
        return !d.working();
      },
      std::chrono::seconds(60));
}

// Keeps the data folder, the service and the records of what a dialog asked for. The tests hold
// their dialogs in local variables, so these are gone before the members their callbacks write to.
class InformeDialogTest : public ::testing::Test {
 protected:
  InformeDialogTest() {
    test::ensure_qt_application();
    // Position 0 is one hour before midnight, at 23:00 on 9 March. The loop adds positions 1 to
    // 48, hourly from 00:00 on the 10th to 23:00 on the 11th, with values going round 4, 5, 6, 7,
    // 8.
    std::vector<Fila> filas{{0, local("10/03/2025 00:00:00") - 3600, crudo(4), std::nullopt}};
    for (std::int64_t h = 0; h < 48; ++h) {
      filas.push_back({h + 1, local("10/03/2025 00:00:00") + h * 3600, crudo(4.0 + static_cast<double>(h % 5)), {}});
    }
    camara = carpeta.guardar("Cámara 1", 1, filas, crudo(8), crudo(2));
  }

  // An empty destino plays the user cancelling the file dialog. It is captured by value because
  // the callback runs after this method has returned; the callbacks also hold the fixture, so the
  // dialog must not outlive it.
  std::unique_ptr<InformeDialog> abrir(std::optional<std::filesystem::path> destino) {
    InformeDialogOptions o;
    o.export_folder = [this] { return carpeta.salida(); };
    o.choose_save = [this, destino](QWidget&, const std::filesystem::path& propuesta) {
      propuestas.push_back(propuesta);
      return destino;
    };
    // Records the path the dialog hands over instead of opening the signing dialog, so a test can
    // compare it.
    o.sign = [this](QWidget&, const std::filesystem::path& f) { firmar_pedido = f; };
    // With the clock fixed on 2 April 2025 the previous month is 03/2025, which holds all the
    // samples, and the current month has none.
    o.now = [] { return local("02/04/2025 10:00:00"); };
    return std::make_unique<InformeDialog>(owner, carpeta.store(), servicio, std::move(o), camara);
  }

  test::CarpetaInforme carpeta;
  // Initialised from carpeta, so it must stay declared after it: members are built in declaration
  // order.
  const ServicioInformes servicio = carpeta.servicio();
  QWidget owner;
  Mac camara;
  std::vector<std::filesystem::path> propuestas;
  std::optional<std::filesystem::path> firmar_pedido;
};

TEST_F(InformeDialogTest, SaveWritesLastMonthsReportWhereTheFileDialogSaysAndOffersToSignIt) {
  const auto destino = carpeta.salida() / "marzo.pdf";
  auto d = abrir(destino);
  EXPECT_EQ(d->windowTitle(), "Informe PDF");
  EXPECT_TRUE(d->last_month().isChecked());
  EXPECT_EQ(d->last_month().text(), "Mes anterior (03/2025)");
  EXPECT_EQ(d->device(), camara);
  EXPECT_FALSE(d->from().isEnabled());
  EXPECT_FALSE(d->sign_button().isVisible());

  QTest::mouseClick(&d->save_button(), Qt::LeftButton);
  ASSERT_TRUE(terminado(*d));
  EXPECT_FALSE(d->result_is_error()) << d->result().text().toStdString();
  EXPECT_EQ(d->result().text().toStdString(), "Informe guardado en " + path_text(destino));
  ASSERT_EQ(propuestas.size(), 1U);
  // The suggestion must be the export folder plus the name the service itself gives to March for
  // this device, so the expected name is not written twice.
  EXPECT_EQ(propuestas[0],
            carpeta.salida() / path_from_text(servicio.nombre_fichero(carpeta.store(), camara, PeriodoInforme::mes(2025, 3))));
  EXPECT_EQ(d->written(), destino);
  const std::string texto = test::texto_pdf(destino);
  EXPECT_THAT(texto, HasSubstr("Cámara 1"));
  EXPECT_THAT(texto, HasSubstr("01/03/2025"));
  // The text ends in the moment of generation, which changes from run to run, so the test compares
  // its beginning. An empty answer becomes "" and fails the match instead of throwing.
  EXPECT_THAT(servicio.comprobar(destino).value_or(""), StartsWith("Informe sin cambios desde su generación el "));

  // isVisible() is true for a child widget just while its window is shown too, so the dialog has
  // to be on screen before the button can be checked.
  d->show();
  EXPECT_TRUE(d->sign_button().isVisible());
  QTest::mouseClick(&d->sign_button(), Qt::LeftButton);
  EXPECT_EQ(firmar_pedido, destino);
}

// Every case gets a fresh dialog, so no choice or message carries over to the next one. The folder
// is checked once at the end, for all three together.
TEST_F(InformeDialogTest, WhatCannotBeReportedIsSaidInRedAndNothingIsWritten) {
  struct Caso {
    const char* nombre;
    std::function<void(InformeDialog&)> elegir;
    std::optional<std::filesystem::path> destino;
    std::string resultado;  // "" : no result line
  };
  const std::vector<Caso> casos = {
      {"this month has no sample",
       [](InformeDialog& d) { d.this_month().setChecked(true); },
       std::nullopt,
       "No hay muestras de Cámara 1 entre el 01/04/2025 y el 02/04/2025."},
      {"chosen days the wrong way round",
       [](InformeDialog& d) {
         d.chosen().setChecked(true);
         d.from().setDate(QDate(2025, 3, 20));
         d.to().setDate(QDate(2025, 3, 10));
       },
       std::nullopt,
       "El periodo empieza después de su último día."},
      {"the file dialog cancelled", [](InformeDialog&) {}, std::nullopt, ""},
  };
  for (const Caso& c : casos) {
    auto d = abrir(c.destino);
    c.elegir(*d);
    d->save();
    ASSERT_TRUE(terminado(*d)) << c.nombre;
    EXPECT_EQ(d->result().text().toStdString(), c.resultado) << c.nombre;
    // An error is expected exactly when the case has a text: cancelling leaves the line empty and
    // is no error.
    EXPECT_EQ(d->result_is_error(), !c.resultado.empty()) << c.nombre;
    EXPECT_FALSE(d->written()) << c.nombre;
  }
  EXPECT_TRUE(std::filesystem::is_empty(carpeta.salida()));
}

// The same day at both ends is a valid period and covers that day. Samples exist on the 10th as
// well, so the missing "10/03/2025" shows that the period really limits the report.
TEST_F(InformeDialogTest, ChosenDaysReportThoseDays) {
  const auto destino = carpeta.salida() / "dias.pdf";
  auto d = abrir(destino);
  d->chosen().setChecked(true);
  EXPECT_TRUE(d->from().isEnabled());
  d->from().setDate(QDate(2025, 3, 11));
  d->to().setDate(QDate(2025, 3, 11));
  d->save();
  ASSERT_TRUE(terminado(*d));
  ASSERT_FALSE(d->result_is_error()) << d->result().text().toStdString();
  const std::string texto = test::texto_pdf(destino);
  EXPECT_THAT(texto, HasSubstr("11/03/2025"));
  EXPECT_THAT(texto, ::testing::Not(HasSubstr("10/03/2025")));
}

// A report written by the dialog above, then signed through the signing dialog.
TEST_F(InformeDialogTest, SigningSetsANewSignersPasswordThenAsksForItAndRefusesUnknownFiles) {
  const auto informe = carpeta.salida() / "marzo.pdf";
  {
    // The report dialog is closed before signing starts; the signing dialogs work from the file
    // alone.
    auto d = abrir(informe);
    d->save();
    ASSERT_TRUE(terminado(*d));
    ASSERT_TRUE(d->written());
  }

  FirmaDialog primera(owner, servicio, informe, "Ana Pérez");
  EXPECT_EQ(primera.windowTitle(), "Firmar informe");
  EXPECT_THAT(primera.file_state().text().toStdString(), HasSubstr("Informe sin cambios desde su generación"));
  EXPECT_TRUE(primera.new_signer());
  EXPECT_EQ(primera.name().text(), "Ana Pérez");
  primera.password().setText("frio-2025");
  // The two entries differ in their last digit. The refusal is read right after the click, with no
  // wait, so this check has to happen before any background work.
  primera.repeat().setText("frio-2024");
  primera.reason().setText("revisión mensual");
  QTest::mouseClick(&primera.sign_button(), Qt::LeftButton);
  EXPECT_TRUE(primera.result_is_error());
  EXPECT_EQ(primera.result().text(), "Las dos contraseñas no coinciden.");

  // Both passwords are typed again, but not the reason: finding it later in the signed PDF shows
  // that the refusal left it in place.
  primera.password().setText("frio-2025");
  primera.repeat().setText("frio-2025");
  primera.meaning().setCurrentText("Revisado");
  QTest::mouseClick(&primera.sign_button(), Qt::LeftButton);
  ASSERT_TRUE(terminado(primera));
  ASSERT_FALSE(primera.result_is_error()) << primera.result().text().toStdString();
  ASSERT_TRUE(primera.written());
  const std::filesystem::path firmado = *primera.written();
  EXPECT_EQ(primera.result().text().toStdString(), "Informe firmado guardado en " + path_text(firmado));
  EXPECT_FALSE(primera.sign_button().isEnabled()) << "the signed file is the one to sign next";
  EXPECT_THAT(servicio.comprobar(firmado).value_or(""),
              StartsWith("Informe sin cambios desde la firma de Ana Pérez (Revisado) el "));
  EXPECT_THAT(test::texto_pdf(firmado), HasSubstr("revisión mensual"));

  // The signer is known now: one password field, and a wrong one is refused in red.
  FirmaDialog segunda(owner, servicio, firmado, "Ana Pérez");
  EXPECT_FALSE(segunda.new_signer());
  segunda.password().setText("no-es-esta");
  segunda.reason().setText("aprobación");
  segunda.meaning().setCurrentText("Aprobado");
  segunda.sign();
  ASSERT_TRUE(terminado(segunda));
  EXPECT_TRUE(segunda.result_is_error());
  EXPECT_FALSE(segunda.written());
  EXPECT_TRUE(segunda.password().text().isEmpty()) << "the password does not stay in the field";
  // The same dialog must accept another try after a refusal. Just the password is typed again; the
  // reason and the meaning "Aprobado" are still those set before.
  segunda.password().setText("frio-2025");
  segunda.sign();
  ASSERT_TRUE(terminado(segunda));
  ASSERT_FALSE(segunda.result_is_error()) << segunda.result().text().toStdString();
  EXPECT_THAT(servicio.comprobar(*segunda.written()).value_or(""),
              StartsWith("Informe sin cambios desde la firma de Ana Pérez (Aprobado) el "));

  // A file Tarnel did not write as it is now cannot be signed.
  const auto otro = carpeta.salida() / "cambiado.pdf";
  std::filesystem::copy_file(informe, otro);
  // One added byte is enough to make the report unknown. Binary mode keeps it a single byte on
  // every platform, and the temporary stream closes at the end of the statement, so the byte is on
  // disk before the dialog reads the file.
  std::ofstream(otro, std::ios::app | std::ios::binary) << "\n";
  FirmaDialog tercera(owner, servicio, otro, "Ana Pérez");
  EXPECT_THAT(tercera.file_state().text().toStdString(), HasSubstr("Informe desconocido o modificado"));
  EXPECT_FALSE(tercera.sign_button().isEnabled());
}

}  // namespace
}  // namespace tarnel

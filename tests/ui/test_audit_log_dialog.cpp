// "Registro de auditoría": the trail in a table, its filters, the reason
// setting, and the CSV and PDF it exports (read back with pdftotext).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <SQLiteCpp/Database.h>

#include "ModalDriver.h"
#include "audit/DetalleAuditoria.h"
#include "audit/resumen_fichero.h"
#include "audit/resumen_hex.h"
#include "foundations/time_texts.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "support/file_bytes.h"
#include "support/muestras.h"
#include "ui/AuditLogDialog.h"
#include "ui_support.h"

namespace tarnel {
namespace {

using test::mac_n;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// 17/03/2025 14:00 and two days later in Madrid.
constexpr std::int64_t T0 = 1742216400;
// No clock change falls within these days, so adding 86400 seconds keeps the local time at 14:00.
constexpr std::int64_t DIA = 86400;

// Each test starts from a fresh trail of three entries on consecutive days: two for device 1 and
// one for device 2. The manual clock gives them their times, so it has to be moved before each
// anotar. Tests count on this order when they look at the last entry or the last row.
class AuditLogDialogTest : public ::testing::Test {
 protected:
  AuditLogDialogTest() {
    test::ensure_qt_application();
    { SQLite::Database(dir / "tarnel.db", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE); }
    // The connection opened above is a temporary, already closed here; it leaves the database file
    // in place for the tables.
    registro->crear_tablas();
    reloj->set_wall(T0);
    registro->anotar("nombre", mac_n(1), DetalleAuditoria().cambio("nombre", "Sala", "Cámara 1").json());
    reloj->set_wall(T0 + DIA);
    registro->anotar("umbrales", mac_n(1), DetalleAuditoria().cambio("umbral_alta_c", 30.0, 8.0).json(),
                     "vacunas; lote 12");
    reloj->set_wall(T0 + 2 * DIA);
    registro->anotar("eliminacion", mac_n(2), DetalleAuditoria().con("muestras", 120).json(), "retirado");
  }

  // The callbacks stand in for the rest of the program. Only device 1 has a name, so device 2 must
  // appear by its bare number.
  std::unique_ptr<AuditLogDialog> dialog() {
    AuditLogOptions o;
    o.registro = registro;
    o.device_name = [](const std::string& id) -> std::optional<std::string> {
      return id == mac_n(1).to_decimal_string() ? std::optional<std::string>("Cámara 1") : std::nullopt;
    };
    o.seal = [] { return std::vector<std::string>{"Cabeza de la cadena | auditoria=0123456789ab | dispositivos=ba9876543210"}; };
    // Captures the fixture, so chosen is read when the export asks for a file and a test may set
    // it after opening the dialog. Left empty, it means the user cancelled.
    o.choose_file = [this](QWidget&, const QString& suggested) {
      suggestions.push_back(suggested.toStdString());
      return chosen;
    };
    o.folder = dir.path();
    return std::make_unique<AuditLogDialog>(owner, std::move(o));
  }

  // Reads the display text through the model the table shows, so rows removed by a filter are
  // missing here too.
  std::vector<std::string> column(AuditLogDialog& d, int c) const {
    std::vector<std::string> out;
    const auto* model = d.table().model();
    for (int r = 0; r < model->rowCount(); ++r) {
      out.push_back(model->data(model->index(r, c)).toString().toStdString());
    }
    return out;
  }

  test::TempDir dir;
  std::shared_ptr<test::ManualClock> reloj = std::make_shared<test::ManualClock>();
  // Members are initialised in declaration order, so dir and reloj have to stay above this one,
  // which uses both.
  std::shared_ptr<RegistroAuditoria> registro =
      std::make_shared<RegistroAuditoria>(dir / "tarnel.db", AutorAuditoria{"ana", "Ana Pérez", "sala-frio"}, reloj);
  QWidget owner;
  std::optional<std::filesystem::path> chosen;
  std::vector<std::string> suggestions;
};

TEST_F(AuditLogDialogTest, ShowsEveryEntryInWordsAndFiltersByDeviceAndPeriod) {
  const auto d = dialog();
  EXPECT_EQ(d->windowTitle(), QStringLiteral("Registro de auditoría"));
  EXPECT_THAT(column(*d, 0), ElementsAre(timestamp_to_string(T0), timestamp_to_string(T0 + DIA),
                                         timestamp_to_string(T0 + 2 * DIA)));
  EXPECT_THAT(column(*d, 1), ::testing::Each(std::string("Ana Pérez (ana@sala-frio)")));
  EXPECT_THAT(column(*d, 2), ElementsAre("nombre", "umbrales", "eliminacion"));
  const std::string uno = mac_n(1).to_decimal_string();
  const std::string dos = mac_n(2).to_decimal_string();
  EXPECT_THAT(column(*d, 3), ElementsAre("Cámara 1 (" + uno + ")", "Cámara 1 (" + uno + ")", dos));
  EXPECT_THAT(column(*d, 4), ElementsAre("nombre: Sala → Cámara 1", "umbral_alta_c: 30.0 → 8.0", "muestras: 120"));
  EXPECT_THAT(column(*d, 5), ElementsAre("", "vacunas; lote 12", "retirado"));

  // The devices the trail names, the one the store no longer holds too.
  ASSERT_EQ(d->device_filter().count(), 3);
  EXPECT_EQ(d->device_filter().itemText(0), QStringLiteral("Todos"));
  // Items are looked up by their data, the decimal device number, since the visible label may
  // carry a name as well.
  d->device_filter().setCurrentIndex(d->device_filter().findData(QString::fromStdString(dos)));
  EXPECT_THAT(column(*d, 2), ElementsAre("eliminacion"));
  d->device_filter().setCurrentIndex(0);
  // Both ends of the period are whole local days.
  d->from_field().setDate(d->from_field().date().addDays(1));
  // Both fields now hold the second day. Its entry is from 14:00, so it would be lost if the
  // period ended at the start of that day.
  d->to_field().setDate(d->from_field().date());
  EXPECT_THAT(column(*d, 2), ElementsAre("umbrales"));
}

// The click stores the setting, adds an entry to the trail and refreshes the open table, hence the
// checks on the last row.
TEST_F(AuditLogDialogTest, TheReasonSettingIsKeptAndNoted) {
  const auto d = dialog();
  EXPECT_FALSE(d->reason_required_box().isChecked());
  test::ModalDriver modals;  // a box here fails the test instead of hanging it
  d->reason_required_box().click();
  EXPECT_TRUE(registro->motivo_obligatorio());
  EXPECT_EQ(column(*d, 2).back(), "motivo_obligatorio");
  EXPECT_EQ(column(*d, 4).back(), "motivo_obligatorio: no → sí");
  // A second dialog starts ticked because it takes the setting from registro, not from the first
  // dialog.
  EXPECT_TRUE(dialog()->reason_required_box().isChecked());
}

TEST_F(AuditLogDialogTest, ExportsWhatItShowsToCsv) {
  const auto d = dialog();
  d->device_filter().setCurrentIndex(d->device_filter().findData(QString::fromStdString(mac_n(1).to_decimal_string())));
  // The name has no extension; the export is expected to add .csv to it.
  chosen = dir / "auditoria";
  d->export_button().click();
  EXPECT_THAT(suggestions, ElementsAre((dir / "Registro de auditoría.csv").string()));
  const auto csv = dir / "auditoria.csv";
  const std::string uno = mac_n(1).to_decimal_string();
  // The file starts with a UTF-8 byte order mark, separates with semicolons and ends lines with
  // CRLF. The reason containing a semicolon is quoted. The mark is a literal of its own because a
  // hex escape takes every hex digit that follows, and the F of Fecha is one.
  EXPECT_EQ(test::file_bytes(csv), "\xEF\xBB\xBF" "Fecha;Usuario;Acción;Dispositivo;Detalle;Motivo\r\n" +
                                        timestamp_to_string(T0) + ";Ana Pérez (ana@sala-frio);nombre;Cámara 1 (" + uno +
                                        ");nombre: Sala → Cámara 1;\r\n" + timestamp_to_string(T0 + DIA) +
                                        ";Ana Pérez (ana@sala-frio);umbrales;Cámara 1 (" + uno +
                                        ");umbral_alta_c: 30.0 → 8.0;\"vacunas; lote 12\"\r\n");
  // The export itself is noted in the trail, with the final path, the two rows left by the filter
  // and the SHA-256 of the file as it stands on disk.
  const auto entrada = registro->ultima();
  EXPECT_EQ(entrada->accion, "exportacion");
  EXPECT_EQ(entrada->detalle, DetalleAuditoria()
                                  .con("formato", "csv")
                                  .con("contenido", "registro de auditoría")
                                  .con("ruta", csv.string())
                                  .con("entradas", 2)
                                  .con("sha256", a_hex(sha256_fichero(csv)))
                                  .json());
  EXPECT_THAT(d->status().text().toStdString(), HasSubstr(csv.string()));
}

TEST_F(AuditLogDialogTest, ExportsAPrintablePdfWithTheHeads) {
  const auto d = dialog();
  // Here the .pdf extension selects the format.
  chosen = dir / "auditoria.pdf";
  d->export_button().click();
  const auto pdf = dir / "auditoria.pdf";
  ASSERT_TRUE(std::filesystem::exists(pdf));
  EXPECT_EQ(test::file_bytes(pdf).substr(0, 5), "%PDF-");
  const auto texto = dir / "auditoria.txt";
  // Needs pdftotext on the PATH. The quotes keep paths with spaces whole, and a non-zero status
  // stops the test before it reads a text file that may not exist.
  ASSERT_EQ(std::system(("pdftotext -layout '" + pdf.string() + "' '" + texto.string() + "'").c_str()), 0);
  const std::string leido = test::file_bytes(texto);
  // The seal line, the active filter and the number of entries have to be printed along with the
  // rows; no filter is set, so all three entries count.
  for (const std::string& esperado :
       {std::string("Registro de auditoría"), std::string("Cabeza de la cadena | auditoria=0123456789ab"),
        std::string("Dispositivo: Todos"), std::string("3 entradas"), std::string("vacunas; lote 12"),
        std::string("retirado"), std::string("Página 1")}) {
    EXPECT_THAT(leido, HasSubstr(esperado));
  }
  EXPECT_THAT(registro->ultima()->detalle, HasSubstr(R"("formato":"pdf")"));
}

TEST_F(AuditLogDialogTest, ACancelledOrFailedExportWritesNothing) {
  const auto d = dialog();
  d->export_button().click();  // no file chosen
  // Still the last entry of the fixture, so a cancelled export leaves no trace in the trail.
  EXPECT_EQ(registro->ultima()->accion, "eliminacion");
  // The parent folder does not exist, so the file cannot be opened for writing.
  chosen = dir / "no-existe" / "auditoria.csv";
  test::ModalDriver modals;
  test::BoxSeen caja;
  // Must be queued before the click, which does not return until the error box is closed. The
  // handler keeps a reference to caja, so caja has to outlive it.
  modals.expect<QMessageBox>(test::press(caja));
  d->export_button().click();
  EXPECT_EQ(caja.title, QStringLiteral("Registro de auditoría"));
  EXPECT_THAT(caja.text.toStdString(), HasSubstr("No se pudo exportar el registro"));
  EXPECT_EQ(registro->ultima()->accion, "eliminacion");
}

}  // namespace
}  // namespace tarnel

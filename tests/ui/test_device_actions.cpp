// The device commands over a real store, driving their real dialogs: rename,
// erase mark, identifier change, delete, alarm thresholds, the Excel export
// workers and the information box.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <fstream>
#include <memory>

#include "ModalDriver.h"
#include "action_support.h"
#include "alarms/ServicioAlarmas.h"
#include "foundations/time_texts.h"
#include "notify/CodigoAlta.h"
#include "notify/DifusorAvisos.h"
#include "reports/muestras_prueba.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "alarms/HistorialUmbrales.h"
#include "ui/AlarmDialog.h"
#include "audit/DetalleAuditoria.h"
#include "audit/resumen_fichero.h"
#include "audit/resumen_hex.h"
#include "ui/DeviceActions.h"
#include "ui/ExcursionsDialog.h"
#include "ui/ReasonConfirmDialog.h"
#include "ui/chart/HistoryChart.h"
#include "ui/style_names.h"
#include "ui/alarm_settings.h"
#include "ui_support.h"

namespace tarnel {
namespace {

using test::BoxSeen;
using test::mac_n;
using test::press;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The engine's side of a command: which identifiers it was told to forget.
class RecordingSync final : public EstadoSincronizacion {
 public:
  // Kept in call order with repeats, so a test can check both which identifiers were dropped and
  // in what sequence. An identifier change, for instance, must give the old one first and the new
  // one second.
  std::vector<std::uint64_t> olvidados;

  // This and the next five answers are constants that describe an engine at rest, so nothing the
  // window shows or the commands decide here depends on a running synchronization.
  bool b_sincronizando() const override { return false; }
  bool modo_solicitud_rapida() const override { return false; }
  bool sync_sesion_activa() const override { return false; }
  ProgresoSincronizacion obtener_progreso_sincronizacion() const override { return {}; }
  std::optional<ResumenSincronizacion> obtener_resumen_sincronizacion() const override { return std::nullopt; }
  std::optional<double> obtener_estimacion_sincronizacion() const override { return std::nullopt; }
  // The identifier is stored as its number, which lets gmock compare and print it without knowing
  // about Mac.
  void olvidar_paginas_recientes(const Mac& mac) override { olvidados.push_back(mac.to_long()); }
};

// What a confirmation with a reason showed, kept after it closed.
struct ReasonSeen {
  QString title;
  QString text;
  // Compared by address with the main window and not dereferenced, since it is read after the
  // dialog has closed.
  QWidget* parent = nullptr;
  QString default_button;  // the text of the button Return presses
};

// Records the dialog, types the reason and presses Aceptar or Cancelar.
std::function<void(ReasonConfirmDialog&)> answer(ReasonSeen& seen, bool accept, const QString& reason = {}) {
  // The record is captured by reference and must outlive the dialog, while the answer and the
  // reason are copied. Running a second handler on the same record replaces what the first one
  // saw.
  return [&seen, accept, reason](ReasonConfirmDialog& dialog) {
    // Taken before the click below, because the click may close the dialog. If Cancelar is not the
    // default, the text of the accept button is recorded instead, so a check for "Cancelar" fails
    // with the wrong name in view.
    seen = {dialog.windowTitle(), dialog.text_label().text(), dialog.parentWidget(),
            (dialog.cancel_button().isDefault() ? dialog.cancel_button() : dialog.accept_button()).text()};
    // Typed even when the caller gave no reason. The field is then empty, which is accepted as
    // long as the audit trail does not demand a reason.
    dialog.reason_field().setText(reason);
    (accept ? dialog.accept_button() : dialog.cancel_button()).click();
  };
}

// Builds the real store, alarms, audit trail, window and commands over one temporary database. A
// test adds its devices, calls build(), queues with modals.expect the dialogs it foresees and then
// runs a command. The dialogs are modal, so the command returns after the handlers have answered
// them; a handler queued later would come too late. What a dialog showed has to be copied out by
// its handler.
class DeviceActionsTest : public ::testing::Test {
 protected:
  // The body runs after the members below are built, and they need no widgets at that point:
  // window and actions are still null. The Qt application must exist before build() creates the
  // first widget.
  DeviceActionsTest() : store(dir / "tarnel.db") {
    test::ensure_qt_application();
    store.cargar();
    // The audit trail lives in the same database file as the store and needs its tables before a
    // command writes an entry.
    registro->crear_tablas();
    // Created by hand because an ofstream does not make missing folders, and the information tests
    // write the subscription code file here.
    std::filesystem::create_directories(dir / "datos");
    TelegramClient::Opciones opciones;
    // Points at the local machine, so a request made during a test does not go out to Telegram.
    // The secrets are likewise kept in memory.
    opciones.base_api = "https://127.0.0.1:9";
    opciones.carpeta_datos = dir / "datos";
    opciones.carpeta_recursos = dir / "datos";
    opciones.secretos = std::make_shared<test::MemorySecretStore>();
    // A clock of its own, not the fixture's reloj: moving reloj changes the time for the alarms
    // and the audit trail but not for this client.
    opciones.reloj = std::make_shared<test::ManualClock>();
    // The devices are asked for at each call, so the client sees those added after this
    // constructor.
    telegram = std::make_unique<TelegramClient>([this] { return store.values(); },
                                                [this](const std::string& line) { log.add(line); }, opciones);
  }

  // Call it after adding devices and setting seal_lines, and before running any command. Window
  // and commands need each other, so they are joined in steps: callbacks, window, commands, then
  // the first refresh.
  void build(bool debug) {
    MainWindowCallbacks callbacks;
    // The commands do not exist yet. The callbacks are tied to the actions pointer itself, which
    // is filled further down, so the window must not fire them before that.
    DeviceActions::fill_callbacks(callbacks, actions);
    window = std::make_unique<MainWindow>(debug, store, sync, callbacks);
    DeviceActionsOptions options;
    options.debug_mode = debug;
    options.modo = debug ? "debug" : "usuario";
    options.version = "Tarnel 2.3.1";
    // The export workers report through this and the next callbacks. Tests call exports().wait()
    // before they read the recorders, otherwise the lines might not be there yet.
    options.log_threadsafe = [this](const std::string& line) { log.add(line); };
    options.info_threadsafe = [this](std::string text) { infos.add(std::move(text)); };
    options.error_threadsafe = [this](std::string text) { errors.add(std::move(text)); };
    // Read when an export asks for it, unlike the seal below, so the folder can still be changed
    // after build().
    options.export_folder = [this] { return export_folder; };
    options.workbooks_saved_threadsafe = [this](std::vector<std::filesystem::path> paths) {
      // One recorded line per workbook, so a test can count the files as well as compare their
      // paths.
      for (const auto& p : paths) {
        saved.add(path_text(p));
      }
    };
    options.alarmas = &alarmas;
    options.auditoria = registro;
    // Acknowledgements and commands write to the same trail, which is how the excursions test
    // finds its entry through registro.
    alarmas.reconocimientos().auditar_en(registro);
    // Copied here, so assigning seal_lines after build() has no effect. Left empty, it hands the
    // commands an empty function.
    options.seal = seal_lines;
    actions = std::make_unique<DeviceActions>(*window, store, sync, *telegram, options);
    // Lists the devices already in the store and selects one. With devices 1 and 2 present, the
    // first is the selected one, and several tests count on that.
    window->refresh_devices();
  }

  // Puts the device in the store and on disk, and returns the object the store itself holds: a
  // command's change shows through the returned pointer, and a test's direct change is seen by the
  // commands. A field changed that way is not on disk until something saves it.
  MapaStore::DispositivoPtr add_device(std::uint8_t n, const std::string& nombre,
                                       std::initializer_list<test::MuestraPrueba> muestras = {}) {
    auto device =
        std::make_shared<Dispositivo>(test::dispositivo_prueba(TIPO_DISPOSITIVO_TEMP_HUM, false, muestras, nombre));
    device->configuracion.mac = mac_n(n);
    store.put(device->get_mac(), device);
    // The store is told which positions to write, so each sample's position has to be listed. With
    // no samples the list is empty and a device without history is saved.
    std::vector<std::int64_t> posiciones;
    for (const auto& m : muestras) {
      posiciones.push_back(m.posicion);
    }
    store.guardar_datos(*device, posiciones);
    return device;
  }

  // The database as the next start would load it.
  std::unique_ptr<MapaStore> reloaded() const {
    // A second store over the same file holds just what was written to disk, so a command that
    // changed memory and forgot to save fails the check.
    auto again = std::make_unique<MapaStore>(dir / "tarnel.db");
    again->cargar();
    return again;
  }

  std::string shown_name() const {
    // Found by object name. The name must stay the same as in the window's own code, since
    // findChild gives null when no label carries it.
    return window->identity().findChild<QLabel*>(QStringLiteral("DeviceName"))->text().toStdString();
  }
  std::string panel_text(const char* name) const {
    return window->findChild<QLabel*>(QLatin1String(name))->text().toStdString();
  }

  // Members are built in this order and destroyed in reverse, so the order matters. The folder
  // comes first because the database lives in it, and it is removed last.
  test::TempDir dir;
  MapaStore store;
  RecordingSync sync;
  // The recorders stand before actions so that they outlive it: an export still reporting while
  // actions is being destroyed would otherwise write into a dead recorder.
  test::Recorder log;
  test::Recorder infos;
  test::Recorder errors;
  test::Recorder saved;
  std::filesystem::path export_folder = dir / "exportes";
  std::unique_ptr<TelegramClient> telegram;
  DifusorAvisos avisos;
  // Shared by the alarms and the audit trail, and so declared before both. One set_wall() moves
  // the time for the two of them.
  std::shared_ptr<test::ManualClock> reloj = std::make_shared<test::ManualClock>();
  ServicioAlarmas alarmas{store, avisos, reloj};
  // The first text is what the entries carry as usuario; the second is the name the excursions
  // table shows for an acknowledgement.
  std::shared_ptr<RegistroAuditoria> registro =
      std::make_shared<RegistroAuditoria>(dir / "tarnel.db", AutorAuditoria{"ana", "Ana Pérez", "pc"}, reloj);
  std::function<std::vector<std::string>()> seal_lines;
  std::unique_ptr<MainWindow> window;
  // After window, so that it goes first: the commands hold a reference to the window and must not
  // outlive it.
  std::unique_ptr<DeviceActions> actions;
  test::ModalDriver modals;
};

// ---- Rename ----------------------------------------------------------------

struct RenameCase {
  // Becomes the end of the test's name, so it has to be unique within the suite and made of
  // letters, digits and underscores.
  std::string label;
  std::string typed;
  bool accept;
  std::string expected;
};

// GoogleTest finds this by the argument's namespace and uses it in failure messages. Without it, a
// case would be printed as raw bytes.
void PrintTo(const RenameCase& c, std::ostream* out) { *out << c.label; }

class RenameTest : public DeviceActionsTest, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(RenameTest, SavesTheTypedNameOrKeepsTheOld) {
  add_device(1, "Nevera");
  build(false);
  QString prompt_title;
  QString prompt_label;
  QString initial;
  // Runs inside rename_device(), while the prompt is open. The texts are copied to locals because
  // the prompt is gone by the time they are checked.
  modals.expect<QInputDialog>([&](QInputDialog& dialog) {
    prompt_title = dialog.windowTitle();
    prompt_label = dialog.labelText();
    initial = dialog.textValue();
    dialog.setTextValue(QString::fromStdString(GetParam().typed));
    GetParam().accept ? dialog.accept() : dialog.reject();
  });
  actions->rename_device();

  EXPECT_EQ(prompt_title, QStringLiteral("Nombre"));
  EXPECT_EQ(prompt_label, QStringLiteral("Nombre del dispositivo:"));
  EXPECT_EQ(initial, QStringLiteral("Nevera"));
  EXPECT_EQ(shown_name(), GetParam().expected);
  // Checked on disk as well as on screen. In the cancelled case this shows that "Otro" reached
  // neither of them.
  EXPECT_EQ(reloaded()->obtener(mac_n(1))->configuracion.get_nombre(), GetParam().expected);
}

// A name of nothing but white space, tabs included, becomes "Sin nombre". A name with any other
// character is kept exactly, blanks at both ends included: "  Cámara 2 " is not trimmed.
INSTANTIATE_TEST_SUITE_P(Cases, RenameTest,
                         ::testing::Values(RenameCase{"empty", "", true, "Sin nombre"},
                                           RenameCase{"blanks_only", "   ", true, "Sin nombre"},
                                           RenameCase{"tab_and_blank", "\t ", true, "Sin nombre"},
                                           RenameCase{"blanks_kept", "  Cámara 2 ", true, "  Cámara 2 "},
                                           RenameCase{"cancelled", "Otro", false, "Nevera"}),
                         [](const auto& info) { return info.param.label; });

TEST_F(DeviceActionsTest, CommandsWithoutADeviceDoNothing) {
  build(true);
  // Any box or prompt here would fail the test.
  actions->rename_device();
  actions->mark_delete_flash();
  actions->assign_mac();
  actions->delete_device();
  actions->configure_alarms();
  actions->generate_excel();
  EXPECT_THAT(store.values(), IsEmpty());
}

// ---- Erase mark and delete ----------------------------------------------------

TEST_F(DeviceActionsTest, EraseMarkIsStoredOnlyOnAceptar) {
  const auto device = add_device(1, "Nevera");
  build(false);
  ReasonSeen box;
  // Cancelled first and accepted afterwards on the same device, so the two checks of the mark
  // differ by the button alone. The texts checked further down come from the second dialog, which
  // overwrote the record.
  modals.expect<ReasonConfirmDialog>(answer(box, false));
  actions->mark_delete_flash();
  EXPECT_FALSE(device->hay_que_borrar_flash);

  modals.expect<ReasonConfirmDialog>(answer(box, true));
  actions->mark_delete_flash();
  EXPECT_EQ(box.title, QStringLiteral("Borrar memoria"));
  EXPECT_EQ(box.text.toStdString(),
            "Se borrará la memoria del registrador «Nevera» la próxima vez que pulses su botón, y el dispositivo "
            "saldrá de este equipo con sus 0 muestras. Se conservan los libros Excel y los CSV ya exportados.\n\n"
            "Pulsa Aceptar y después sincroniza físicamente el registrador.");
  // Return must land on the harmless button, because accepting leads to the loss of the logger's
  // memory.
  EXPECT_EQ(box.default_button, QStringLiteral("Cancelar"));
  EXPECT_EQ(box.parent, window.get());
  EXPECT_TRUE(device->hay_que_borrar_flash);
  // The mark has to survive a restart, since the erasing waits for the next time the logger's
  // button is pressed.
  EXPECT_TRUE(reloaded()->obtener(mac_n(1))->hay_que_borrar_flash);
}

TEST_F(DeviceActionsTest, DeletingTheOnlyDeviceShowsSinEquipo) {
  add_device(1, "Nevera");
  build(true);
  ReasonSeen box;
  modals.expect<ReasonConfirmDialog>(answer(box, false));
  actions->delete_device();
  EXPECT_TRUE(store.contiene(mac_n(1)));

  modals.expect<ReasonConfirmDialog>(answer(box, true));
  actions->delete_device();
  EXPECT_EQ(box.title, QStringLiteral("Eliminar dispositivo"));
  EXPECT_EQ(box.text.toStdString(),
            "Se eliminará «Nevera» de este equipo con sus 0 muestras. Al registrador no se le borra nada: su memoria "
            "las conserva y se vuelven a descargar si se vincula de nuevo. Se conservan los libros Excel y los CSV ya "
            "exportados.\n\nSe perderá la información local no exportada. ¿Continuar?");
  EXPECT_EQ(box.default_button, QStringLiteral("Cancelar"));
  // Exactly one entry, although the command ran twice: the cancelled attempt did not tell the
  // engine to forget anything.
  EXPECT_THAT(sync.olvidados, ElementsAre(mac_n(1).to_long()));
  EXPECT_FALSE(reloaded()->contiene(mac_n(1)));
  EXPECT_EQ(shown_name(), "Sin equipo");
  // With no device left the selection is empty, not a leftover identifier that the store no longer
  // holds.
  EXPECT_FALSE(window->selected_mac());
}

TEST_F(DeviceActionsTest, DeletingTheSelectedOfTwoSelectsTheOther) {
  add_device(1, "Nevera");
  add_device(2, "Congelador");
  build(false);
  // The second device is selected explicitly because the window starts on the first. Deleting the
  // first would not show that the selection moves to a remaining device.
  window->select_device(mac_n(2));
  ReasonSeen box;
  modals.expect<ReasonConfirmDialog>(answer(box, true));
  actions->delete_device();
  EXPECT_EQ(window->selected_mac()->to_long(), mac_n(1).to_long());
  EXPECT_EQ(shown_name(), "Nevera");
}

// ---- Identifier ----------------------------------------------------------

TEST_F(DeviceActionsTest, AssignWithTheProposedIdentifierMovesDeviceAndSamples) {
  // Two samples are stored so the test can tell a real move of the history from a new empty device
  // that merely took over the name.
  add_device(1, "Nevera",
             {{1, 2560, test::hora_local("04/03/2025 09:00:00")}, {2, 2600, test::hora_local("04/03/2025 09:01:00")}});
  build(true);
  QString initial;
  QString title;
  modals.expect<QInputDialog>([&](QInputDialog& dialog) {
    title = dialog.windowTitle();
    initial = dialog.textValue();
    EXPECT_EQ(dialog.labelText(), QStringLiteral("MAC decimal de 12 dígitos:"));
    // Accepted untouched, so the identifier used is the one the prompt proposed.
    dialog.accept();
  });
  actions->assign_mac();

  EXPECT_EQ(title, QStringLiteral("Asignar MAC"));
  EXPECT_EQ(initial.toStdString(), today_mac_string());
  const Mac nueva = Mac::from_decimal_string(today_mac_string());
  // Both are forgotten, the old one first. Pages remembered under either identifier would no
  // longer match the device that now holds the new one.
  EXPECT_THAT(sync.olvidados, ElementsAre(mac_n(1).to_long(), nueva.to_long()));
  const auto again = reloaded();
  EXPECT_FALSE(again->contiene(mac_n(1)));
  ASSERT_TRUE(again->contiene(nueva));
  EXPECT_EQ(again->obtener(nueva)->datos_tree.size(), 2U);
  EXPECT_EQ(again->obtener(nueva)->configuracion.get_nombre(), "Nevera");
  // An ASSERT, because the next line reads the optional. The selection must follow the device to
  // its new identifier.
  ASSERT_TRUE(window->selected_mac());
  EXPECT_EQ(window->selected_mac()->to_long(), nueva.to_long());
  EXPECT_EQ(shown_name(), "Nevera");
}

struct RefusedIdCase {
  std::string label;
  std::string typed;
  bool box;  // a refusal of the store is shown; an unreadable text is not
};

void PrintTo(const RefusedIdCase& c, std::ostream* out) { *out << c.label; }

class RefusedIdTest : public DeviceActionsTest, public ::testing::WithParamInterface<RefusedIdCase> {};

TEST_P(RefusedIdTest, ChangesNothing) {
  add_device(1, "Nevera");
  add_device(2, "Congelador");
  build(true);
  modals.expect<QInputDialog>([&](QInputDialog& dialog) {
    dialog.setTextValue(QString::fromStdString(GetParam().typed));
    dialog.accept();
  });
  BoxSeen box;
  // Where no box is foreseen none is queued, and a box that appeared would fail the test. The
  // cases with false therefore also check that the command stays silent.
  if (GetParam().box) {
    modals.expect<QMessageBox>(press(box));
  }
  actions->assign_mac();

  if (GetParam().box) {
    EXPECT_EQ(box.title, QStringLiteral("Asignar MAC"));
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_FALSE(box.text.isEmpty());
  }
  const auto again = reloaded();
  EXPECT_TRUE(again->contiene(mac_n(1)));
  EXPECT_TRUE(again->contiene(mac_n(2)));
  // The count catches a third device created under the refused identifier, which the two checks
  // above would miss.
  EXPECT_EQ(again->values().size(), 2U);
  EXPECT_EQ(window->selected_mac()->to_long(), mac_n(1).to_long());
}

// Letters and blanks cannot be read as a number, so the command ends quietly. The other two can:
// device 2's own identifier is well formed but taken, and "-1" is a number that makes no valid
// identifier. Those reach the store, and its refusal is shown.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedIdTest,
                         ::testing::Values(RefusedIdCase{"letters", "25ab17000001", false},
                                           RefusedIdCase{"blank", "   ", false},
                                           RefusedIdCase{"held_by_another", mac_n(2).to_decimal_string(), true},
                                           RefusedIdCase{"byte_above_99", "-1", true}),
                         [](const auto& info) { return info.param.label; });

// ---- Alarm thresholds --------------------------------------------------------

TEST_F(DeviceActionsTest, AlarmDialogStartsWithTheThresholdsInDegrees) {
  const auto device = add_device(1, "Nevera");
  // Raw thresholds count 128 units per degree: 3840 / 128 = 30.0 and -2560 / 128 = -20.0, the
  // texts expected in the fields below.
  device->configuracion.umbral_alarma_temp_alta = 3840;
  device->configuracion.umbral_alarma_temp_baja = -2560;
  build(false);
  modals.expect<AlarmDialog>([&](AlarmDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Ajustar alarmas · Nevera"));
    EXPECT_EQ(dialog.hysteresis_help().text(),
              QStringLiteral("margen por dentro del umbral para dar la temperatura por normalizada"));
    const auto sections = dialog.findChildren<QLabel*>(QLatin1String(style_names::DIALOG_SECTION));
    // An ASSERT inside the handler leaves the handler, not the test. It guards the two index
    // accesses that follow.
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0]->text(), QStringLiteral("Umbrales"));
    EXPECT_EQ(sections[1]->text(), QStringLiteral("Avisos"));
    EXPECT_EQ(dialog.size(), QSize(AlarmDialog::WIDTH, AlarmDialog::HEIGHT));
    // Equal minimum and maximum sizes mean the user cannot resize the dialog, which is why the
    // layout must be checked to fit.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.parentWidget(), window.get());
    EXPECT_EQ(dialog.high_field().text(), QStringLiteral("30.0"));
    EXPECT_EQ(dialog.low_field().text(), QStringLiteral("-20.0"));
    EXPECT_TRUE(dialog.high_field().alignment().testFlag(Qt::AlignRight));
    EXPECT_EQ(dialog.delay_field().text(), QStringLiteral("0"));
    EXPECT_EQ(dialog.repeat_field().text(), QStringLiteral("60"));
    EXPECT_EQ(dialog.hysteresis_field().text(), QStringLiteral("0.5"));
    EXPECT_EQ(dialog.escalation_field().text(), QStringLiteral("0"));
    EXPECT_EQ(dialog.escalation_help().text().toStdString(),
              "una excursión sin reconocer va a los contactos de escalado de «Configurar Telegram» y «Configurar "
              "correo»; 0: nunca");
    // Every row fits: the fixed size is no smaller than what the layout needs.
    EXPECT_LE(dialog.layout()->minimumSize().height(), AlarmDialog::HEIGHT);
    EXPECT_LE(dialog.layout()->minimumSize().width(), AlarmDialog::WIDTH);
    dialog.cancel_button().click();
  });
  actions->configure_alarms();
  // Assigning the two thresholds directly above does not raise the flag, so a raised flag here
  // could come just from the cancelled dialog.
  EXPECT_FALSE(device->configuracion.hay_modificacion());
}

TEST_F(DeviceActionsTest, ThresholdsWithACommaAreSavedRawAndShown) {
  const auto device = add_device(1, "Nevera");
  build(false);
  modals.expect<AlarmDialog>([&](AlarmDialog& dialog) {
    // A decimal comma is accepted like a point: 25,5 is 25.5 × 128 = 3264 raw units, and 2 is 2 ×
    // 128 = 256.
    dialog.high_field().setText(QStringLiteral("25,5"));
    dialog.low_field().setText(QStringLiteral("2"));
    dialog.save_button().click();
  });
  actions->configure_alarms();

  EXPECT_EQ(device->configuracion.umbral_alarma_temp_alta, 3264);
  EXPECT_EQ(device->configuracion.umbral_alarma_temp_baja, 256);
  EXPECT_TRUE(device->configuracion.hay_modificacion());
  // The panel writes one decimal and a point, whatever was typed, so "2" comes back as "2.0 °C".
  EXPECT_EQ(panel_text("ThresholdHighValue"), "25.5 °C");
  EXPECT_EQ(panel_text("ThresholdLowValue"), "2.0 °C");
  const auto stored = reloaded()->obtener(mac_n(1));
  EXPECT_EQ(stored->configuracion.umbral_alarma_temp_alta, 3264);
  EXPECT_EQ(stored->configuracion.umbral_alarma_temp_baja, 256);
  EXPECT_TRUE(stored->configuracion.hay_modificacion());
}

TEST_F(DeviceActionsTest, ChartsFollowTheThresholdsOnceTheDialogSaves) {
  add_device(1, "Nevera", {{1, 2560, 1742216400, true}, {2, 2560, 1742216700, true}});
  build(true);
  window->show();
  window->diagnostics()->setCurrentIndex(2);
  window->show_chart();
  ASSERT_NE(window->chart_dialog(), nullptr);
  // Both references are taken before the dialog runs and read after it, so the charts already open
  // have to be updated in place. A replaced chart would leave them dangling.
  HistoryChart& tab = window->diagnostics()->chart();
  HistoryChart& dialog = window->chart_dialog()->chart();
  // The starting value, 3840 raw, is checked first so that the 8.5 expected later proves a change.
  EXPECT_EQ(tab.figure().alta, 30.0);

  modals.expect<AlarmDialog>([&](AlarmDialog& alarms) {
    alarms.high_field().setText(QStringLiteral("8,5"));
    alarms.low_field().setText(QStringLiteral("2"));
    alarms.save_button().click();
  });
  actions->configure_alarms();
  for (const HistoryChart* chart : {&tab, &dialog}) {
    // Exact comparison of doubles works here because 8.5 × 128 = 1088 and 2 × 128 = 256 are whole,
    // so nothing is lost on the way to raw units and back.
    EXPECT_EQ(chart->figure().alta, 8.5);
    EXPECT_EQ(chart->figure().baja, 2.0);
    EXPECT_EQ(chart->figure().alta_label, "Tª alta 8.5 °C");
  }
}

TEST_F(DeviceActionsTest, AlarmSettingsStartAsStoredAndAreSavedWithTheThresholds) {
  const auto device = add_device(1, "Nevera");
  // The order is delay, repeat, hysteresis and escalation, as the fields checked below show. Three
  // are in minutes and the hysteresis is in degrees.
  alarmas.guardar_ajustes(mac_n(1), {10, 30, 1.0, 20});
  build(false);
  modals.expect<AlarmDialog>([&](AlarmDialog& dialog) {
    EXPECT_EQ(dialog.delay_field().text(), QStringLiteral("10"));
    EXPECT_EQ(dialog.repeat_field().text(), QStringLiteral("30"));
    EXPECT_EQ(dialog.hysteresis_field().text(), QStringLiteral("1.0"));
    EXPECT_EQ(dialog.escalation_field().text(), QStringLiteral("20"));
    // The blank in front is ignored, and the hysteresis takes a decimal comma like the thresholds
    // do.
    dialog.delay_field().setText(QStringLiteral(" 5"));
    dialog.repeat_field().setText(QStringLiteral("0"));
    dialog.hysteresis_field().setText(QStringLiteral("0,25"));
    dialog.escalation_field().setText(QStringLiteral("45"));
    dialog.save_button().click();
  });
  actions->configure_alarms();
  EXPECT_EQ(alarmas.ajustes(mac_n(1)), (AjustesAlarma{5, 0, 0.25, 45}));
  DifusorAvisos otro_difusor;
  // A second service with nothing of the first one's memory. It can know the new settings just
  // from what was stored.
  ServicioAlarmas otra(store, otro_difusor, std::make_shared<test::ManualClock>());
  EXPECT_EQ(otra.ajustes(mac_n(1)), (AjustesAlarma{5, 0, 0.25, 45}));
  // The flag goes up although the two threshold fields were left as they were: saving the settings
  // is enough.
  EXPECT_TRUE(device->configuracion.hay_modificacion());
}

// What the dialog saves is kept with its time, beside the rules before it.
TEST_F(DeviceActionsTest, TheDialogsChangeGoesIntoTheThresholdHistoryWithItsTime) {
  add_device(1, "Nevera");
  alarmas.guardar_ajustes(mac_n(1), {});  // the rules it was paired with
  build(false);
  // Moved after the first rules are stored and before the dialog saves, so the new rules can be
  // told apart by their time.
  reloj->set_wall(1742220000);
  modals.expect<AlarmDialog>([&](AlarmDialog& dialog) {
    dialog.high_field().setText(QStringLiteral("8"));
    dialog.low_field().setText(QStringLiteral("2"));
    dialog.hysteresis_field().setText(QStringLiteral("0,25"));
    dialog.save_button().click();
  });
  actions->configure_alarms();
  // Read from the database file, not from the alarms service that wrote it.
  const auto reglas = HistorialUmbrales(store.ruta_bd()).tramos(mac_n(1)).todos();
  ASSERT_EQ(reglas.size(), 2U);
  // The first rules count from time 0, so samples older than the pairing have rules too. Their
  // 3840 is the default high threshold of 30 °C.
  EXPECT_EQ(reglas[0].desde, 0);
  EXPECT_EQ(reglas[0].alta, 3840);
  // 8 °C × 128 = 1024 and 2 °C × 128 = 256. The delay and repeat are the defaults the dialog left
  // alone, and the entry starts at the time set on the clock.
  EXPECT_EQ(reglas[1], (UmbralesVigentes{1742220000, 1024, 256, {0, 60, 0.25}}));
}

struct RefusedThresholdCase {
  std::string label;
  QString alta;
  QString baja;
  AlarmField field;  // the field the refusal names and selects
  std::string_view why;
  // These three come last with valid defaults, so a case about temperatures can leave them out.
  // Values are given by position, so a case about hysteresis has to write the delay and the repeat
  // as well.
  QString retardo = QStringLiteral("0");
  QString repetir = QStringLiteral("60");
  QString histeresis = QStringLiteral("0.5");
};

void PrintTo(const RefusedThresholdCase& c, std::ostream* out) { *out << c.label; }

class RefusedThresholdTest : public DeviceActionsTest, public ::testing::WithParamInterface<RefusedThresholdCase> {};

TEST_P(RefusedThresholdTest, ShowsWhyAndKeepsTheDialogOpen) {
  const auto device = add_device(1, "Nevera");
  build(false);
  BoxSeen box;
  bool still_open = false;
  bool field_selected = false;
  AlarmDialog* shown = nullptr;
  modals.expect<AlarmDialog>([&](AlarmDialog& dialog) {
    // Kept to compare with the parent the box reports. After the dialog closes it serves as an
    // address and must not be dereferenced.
    shown = &dialog;
    dialog.high_field().setText(GetParam().alta);
    dialog.low_field().setText(GetParam().baja);
    dialog.delay_field().setText(GetParam().retardo);
    dialog.repeat_field().setText(GetParam().repetir);
    dialog.hysteresis_field().setText(GetParam().histeresis);
    // Queued from inside the handler because the box opens on top of the dialog, during the click
    // below. That click returns once the box has been dismissed.
    modals.expect<QMessageBox>(press(box));
    dialog.save_button().click();
    // Read before Cancelar is pressed, since afterwards the dialog is closed in any case.
    still_open = dialog.isVisible();
    QLineEdit& wrong = dialog.field(GetParam().field);
    // The field must have the focus and its whole text selected, so that typing replaces the wrong
    // value. In the "empty" case both texts are empty and the focus is what decides.
    field_selected = dialog.focusWidget() == &wrong && wrong.selectedText() == wrong.text();
    dialog.cancel_button().click();
  });
  actions->configure_alarms();

  EXPECT_EQ(box.title, QStringLiteral("Alarmas"));
  EXPECT_EQ(box.text.toStdString(), alarm_refusal(GetParam().field, GetParam().why).text);
  EXPECT_TRUE(field_selected) << "the refused field is the one to mend";
  EXPECT_EQ(box.parent, shown);
  EXPECT_TRUE(still_open);
  EXPECT_EQ(device->configuracion.umbral_alarma_temp_alta, 3840);
  EXPECT_FALSE(device->configuracion.hay_modificacion());
  EXPECT_FALSE(reloaded()->obtener(mac_n(1))->configuracion.hay_modificacion());
  // The settings must stay at their defaults too: a refusal in one field may not let the others
  // through.
  EXPECT_EQ(alarmas.ajustes(mac_n(1)), AjustesAlarma{});
}

// "20" and "20,0" are the same value, and the low threshold must be strictly lower. "inf" is no
// valid temperature, while 1e300 is a number and is refused for its range. At 128 units per
// degree, 256 would be 32768 and -256,5 would be -32832, both outside what a signed 16-bit number
// holds. A day has 1440 minutes, so 1441 is the first delay refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedThresholdTest,
    ::testing::Values(RefusedThresholdCase{"equal", "20", "20,0", AlarmField::baja, TEXTO_BAJA_NO_MENOR},
                      RefusedThresholdCase{"low_above_high", "5", "6", AlarmField::baja, TEXTO_BAJA_NO_MENOR},
                      RefusedThresholdCase{"letters", "veinte", "2", AlarmField::alta, TEXTO_TEMPERATURA_NO_VALIDA},
                      RefusedThresholdCase{"empty", "30", "", AlarmField::baja, TEXTO_TEMPERATURA_NO_VALIDA},
                      RefusedThresholdCase{"infinite", "inf", "2", AlarmField::alta, TEXTO_TEMPERATURA_NO_VALIDA},
                      RefusedThresholdCase{"at_256", "256", "2", AlarmField::alta, TEXTO_TEMPERATURA_FUERA_DE_RANGO},
                      RefusedThresholdCase{"below_minus_256", "30", "-256,5", AlarmField::baja,
                                           TEXTO_TEMPERATURA_FUERA_DE_RANGO},
                      RefusedThresholdCase{"huge", "1e300", "2", AlarmField::alta, TEXTO_TEMPERATURA_FUERA_DE_RANGO},
                      RefusedThresholdCase{"delay_beyond_a_day", "30", "2", AlarmField::retardo,
                                           TEXTO_MINUTOS_NO_VALIDOS, "1441"},
                      RefusedThresholdCase{"repeat_not_whole", "30", "2", AlarmField::repetir,
                                           TEXTO_MINUTOS_NO_VALIDOS, "0", "7.5"},
                      RefusedThresholdCase{"hysteresis_above_10", "30", "2", AlarmField::histeresis,
                                           TEXTO_HISTERESIS_NO_VALIDA, "0", "60", "10,5"},
                      // The thresholds are read first.
                      RefusedThresholdCase{"both", "5", "6", AlarmField::baja, TEXTO_BAJA_NO_MENOR, "-1"}),
    [](const auto& info) { return info.param.label; });

// ---- Excursions ----------------------------------------------------------------

// From the window: the selected device's excursion, acknowledged in the name
// of the one who runs the program, kept by the alarms with its audit entry.
TEST_F(DeviceActionsTest, ExcursionsListTheDevicesOnesAndAcknowledgeThemInTheAccountsName) {
  const auto device = add_device(1, "Nevera");
  device->configuracion.umbral_alarma_temp_alta = 1024;  // 8 °C
  // The threshold was changed in memory alone, so it is saved before the reading is judged against
  // it. The reading, 1216 / 128 = 9.5 °C, then lies above 1024 / 128 = 8 °C.
  store.guardar_dispositivo(*device);
  alarmas.lectura_en_vivo(mac_n(1), 1216);  // 9.5 °C: an excursion the check-ins see
  // Taken before the dialog opens, to compare with the number the table shows. at() throws if no
  // excursion was opened, which fails the test here instead of further on.
  const auto numero = alarmas.excursiones_numeradas(mac_n(1)).at(0).numero;
  build(false);
  modals.expect<ExcursionsDialog>([&](ExcursionsDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Excursiones · Nevera"));
    EXPECT_EQ(dialog.parentWidget(), window.get());
    ASSERT_EQ(dialog.table().rowCount(), 1);
    EXPECT_EQ(dialog.table().item(0, ExcursionsDialog::kNumber)->text(), QString::number(numero));
    EXPECT_EQ(dialog.table().item(0, ExcursionsDialog::kEnd)->text(), QStringLiteral("en curso"));
    EXPECT_EQ(dialog.table().item(0, ExcursionsDialog::kState)->text(), QStringLiteral("Sin reconocer"));
    // Opens the acknowledgement dialog, answered by the handler queued below, and returns after it
    // closes. The state read next is therefore the refreshed row.
    dialog.acknowledge_button().click();
    EXPECT_EQ(dialog.table().item(0, ExcursionsDialog::kState)->text(),
              QStringLiteral("Reconocida por Ana Pérez el 17/03/2025 14:00: Compresor reiniciado"));
    dialog.close_button().click();
  });
  // Queued before show_excursions() although it is used second, because its dialog opens while the
  // first handler is still running.
  modals.expect<AcknowledgeDialog>([](AcknowledgeDialog& ack) {
    ack.comment_field().setPlainText(QStringLiteral("Compresor reiniciado"));
    ack.acknowledge_button().click();
  });
  actions->show_excursions();
  // Zero means both handlers ran. If a dialog never opened, the checks inside its handler would
  // have been skipped unnoticed.
  EXPECT_EQ(modals.pending(), 0U);
  const auto e = alarmas.excursiones_numeradas(mac_n(1)).at(0);
  ASSERT_TRUE(e.reconocimiento);
  // The origin tells an acknowledgement made in the window from one that came another way, and the
  // account is the one the audit trail was built with.
  EXPECT_EQ(e.reconocimiento->origen, OrigenReconocimiento::ventana);
  EXPECT_EQ(e.reconocimiento->usuario, "ana");
  const auto entrada = registro->ultima("reconocimiento");
  ASSERT_TRUE(entrada);
  EXPECT_EQ(entrada->usuario, "ana");
  EXPECT_EQ(entrada->motivo, "Compresor reiniciado");
}

// ---- Excel export ------------------------------------------------------------

// Two readings on 4 March 2025: one workbook for 2025.
std::initializer_list<test::MuestraPrueba> two_samples() {
  // Static because an initializer_list does not own its elements: a copy points at the same array,
  // and that array lives as long as the original list. With a local list the caller would read
  // dead memory.
  static const std::initializer_list<test::MuestraPrueba> samples = {
      {1, 2560, test::hora_local("04/03/2025 09:00:00")}, {2, 2600, test::hora_local("04/03/2025 09:01:00")}};
  return samples;
}

TEST_F(DeviceActionsTest, ExportWritesTheWorkbookLogsItAndTellsTheWindowWhere) {
  add_device(1, "Nevera", two_samples());
  build(false);
  actions->generate_excel();
  // The workbook is written by a worker, so the file and the recorded lines can be checked only
  // after this wait.
  actions->exports().wait();

  // The name is made of the device's name and the year of its samples. Both fall in 2025, so there
  // is a single file.
  const auto workbook = export_folder / "Nevera - 2025.xlsx";
  ASSERT_TRUE(std::filesystem::exists(workbook));
  std::ifstream in(workbook, std::ios::binary);
  std::string magic(2, '\0');
  in.read(magic.data(), 2);
  // An .xlsx file is a ZIP archive, and those start with the letters PK. This tells a real
  // workbook from an empty or half-made file.
  EXPECT_EQ(magic, "PK");
  EXPECT_THAT(log.lines(), ElementsAre("Excel generado: " + path_text(workbook)));
  EXPECT_THAT(saved.lines(), ElementsAre(path_text(workbook)));
  EXPECT_THAT(infos.lines(), IsEmpty()) << "no box to dismiss";
  EXPECT_THAT(errors.lines(), IsEmpty());
}

TEST_F(DeviceActionsTest, ExportWithoutSamplesSaysSo) {
  add_device(1, "Nevera");
  build(false);
  actions->generate_excel();
  actions->exports().wait();
  EXPECT_THAT(log.lines(), ElementsAre("No hay datos para generar el Excel."));
  // With nothing to export the user gets a message, while a successful export is told through
  // saved and leaves infos empty.
  EXPECT_THAT(infos.lines(), ElementsAre("No hay datos para generar el Excel."));
  EXPECT_THAT(saved.lines(), IsEmpty());
}

TEST_F(DeviceActionsTest, ExportFailuresGoToTheLogAndAnErrorItem) {
  add_device(1, "Nevera", two_samples());
  build(false);
  // A file where the folder should be: no workbook can be written there.
  std::ofstream(export_folder) << "x";
  actions->generate_excel();
  actions->exports().wait();
  ASSERT_EQ(errors.lines().size(), 1U);
  // The message for the user breaks the line after the colon; the log keeps the same error on one
  // line, with a blank there instead.
  EXPECT_THAT(errors.lines()[0], StartsWith("Error generando Excel:\n"));
  ASSERT_EQ(log.lines().size(), 1U);
  EXPECT_THAT(log.lines()[0], StartsWith("Error generando Excel: "));
}

TEST_F(DeviceActionsTest, ASecondExportOfTheSameDeviceIsRefusedWhileOneRuns) {
  const auto nevera = add_device(1, "Nevera", two_samples());
  add_device(2, "Congelador", two_samples());
  build(false);
  BoxSeen box;
  {
    // The worker waits for the store's lock to copy the samples.
    const auto lock = store.bloquear();
    actions->generate_excel();
    // Certain and not a matter of timing: the worker cannot finish while this thread holds the
    // lock.
    EXPECT_TRUE(actions->exports().running(*nevera));
    // Queued after the first export has started, so the box can belong just to the second request.
    modals.expect<QMessageBox>(press(box));
    actions->generate_excel();
    // Another device exports beside it.
    window->select_device(mac_n(2));
    actions->generate_excel();
  }
  // Outside the block on purpose. Waiting with the lock still held would hang, because the workers
  // need it to go on.
  actions->exports().wait();
  EXPECT_EQ(box.title, QStringLiteral("TARNEL"));
  EXPECT_EQ(box.text, QStringLiteral("Ya se está generando el Excel de Nevera."));
  EXPECT_FALSE(actions->exports().running(*nevera));
  // Three requests and two lines: the refused one starts no worker and leaves nothing in the log.
  EXPECT_EQ(log.lines().size(), 2U);
  EXPECT_TRUE(std::filesystem::exists(export_folder / "Nevera - 2025.xlsx"));
  EXPECT_TRUE(std::filesystem::exists(export_folder / "Congelador - 2025.xlsx"));

  // Once done, the device exports again.
  window->select_device(mac_n(1));
  actions->generate_excel();
  actions->exports().wait();
  EXPECT_EQ(log.lines().size(), 3U);
}

// ---- Information -------------------------------------------------------------

TEST_F(DeviceActionsTest, InformationShowsVersionModeAndSubscriptionCode) {
  // The file ends with a line break, and the expected text shows the code without it.
  std::ofstream(dir / "datos" / std::string(FICHERO_CODIGO_ALTA)) << "042917\n";
  build(true);
  BoxSeen box;
  // No device was added, so the box stops after the code: the lines about a device's record are
  // left out.
  modals.expect<QMessageBox>(press(box));
  actions->show_information();
  EXPECT_EQ(box.title, QStringLiteral("TARNEL"));
  EXPECT_EQ(box.text.toStdString(), "Versión Tarnel 2.3.1\nModo: debug\nCódigo de avisos: 042917 (escribe /avisos "
                                     "042917 en el chat del bot de Telegram para recibir las alertas)");
  EXPECT_EQ(box.icon, QMessageBox::Information);
  EXPECT_EQ(box.parent, window.get());
}

TEST_F(DeviceActionsTest, InformationAddsTheSelectedDevicesRecord) {
  std::ofstream(dir / "datos" / std::string(FICHERO_CODIGO_ALTA)) << "042917\n";
  const auto device = add_device(1, "Nevera", {{0, 2560, 1742216400}, {1, 2560, 1742216460}});
  // The device says it has written 5 samples and the store holds 2, at positions 0 and 1, so 5 - 2
  // = 3 are missing. Both are 2560 / 128 = 20 °C, inside the default limits of 0 and 30 °C, which
  // gives 0 minutes out of range.
  device->configuracion.puntero_flash_ext_dato = 5;
  build(false);
  BoxSeen box;
  modals.expect<QMessageBox>(press(box));
  actions->show_information();
  EXPECT_EQ(box.text.toStdString(), "Versión Tarnel 2.3.1\nModo: usuario\nCódigo de avisos: 042917 (escribe /avisos "
                                     "042917 en el chat del bot de Telegram para recibir las alertas)\n"
                                     "Dispositivo: Nevera\nHistorial: faltan 3 de 5 muestras\n"
                                     "Fuera de rango en 24 h: 0 min por encima, 0 min por debajo\n"
                                     "Fuera de rango en 30 días: 0 min por encima, 0 min por debajo");
}

}  // namespace
}  // namespace tarnel

namespace tarnel {
namespace {

// ---- The audit trail ---------------------------------------------------------

struct Anotada {
  // The part of an audit entry the tests compare. The time and the account are left out, so an
  // expected entry can be written as four texts.
  std::string accion;
  // Empty for an entry that concerns no device, such as the switch that makes reasons compulsory.
  std::optional<std::string> dispositivo;
  std::string detalle;
  std::string motivo;
  // Compares the four members in one go; ElementsAre and EXPECT_EQ need it.
  bool operator==(const Anotada&) const = default;
};

// Prints the entry as one readable line in a failure, with "-" where there is no device.
void PrintTo(const Anotada& a, std::ostream* out) {
  *out << a.accion << " " << a.dispositivo.value_or("-") << " " << a.detalle << " «" << a.motivo << "»";
}

// Keeps the order in which the trail returns its entries. The tests compare whole lists, so a
// missing, extra or misplaced entry fails them.
std::vector<Anotada> anotadas(const RegistroAuditoria& registro) {
  std::vector<Anotada> out;
  for (const auto& e : registro.leer()) {
    out.push_back({e.accion, e.dispositivo, e.detalle, e.motivo});
  }
  return out;
}

TEST_F(DeviceActionsTest, EachCommandIsNotedWithTheOldAndNewValuesAndTheReason) {
  add_device(1, "Nevera", {{0, 2560, 1742216400, true}, {1, 2570, 1742216460, true}});
  build(false);
  const std::string m1 = mac_n(1).to_decimal_string();
  const std::string m3 = mac_n(3).to_decimal_string();
  modals.expect<QInputDialog>([](QInputDialog& dialog) {
    dialog.setTextValue(QStringLiteral("Cámara 1"));
    dialog.accept();
  });
  actions->rename_device();
  modals.expect<AlarmDialog>([](AlarmDialog& dialog) {
    dialog.high_field().setText(QStringLiteral("8"));
    dialog.low_field().setText(QStringLiteral("2,5"));
    // The blanks at both ends are dropped before the reason is noted, as the expected entry shows.
    dialog.reason_field().setText(QStringLiteral("  vacunas en la cámara  "));
    dialog.save_button().click();
  });
  actions->configure_alarms();
  modals.expect<AlarmDialog>([](AlarmDialog& dialog) {
    // The thresholds stay as they are, so this save notes the alarm settings alone, just as the
    // save before noted the thresholds alone. What did not change gets no entry.
    dialog.repeat_field().setText(QStringLiteral("15"));
    dialog.save_button().click();
  });
  actions->configure_alarms();
  ReasonSeen visto;
  modals.expect<ReasonConfirmDialog>(answer(visto, true, QStringLiteral("cambio de pila")));
  actions->mark_delete_flash();
  modals.expect<QInputDialog>([](QInputDialog& dialog) {
    // The identifier of m3. From here on the device is known by it, so its deletion is noted under
    // m3 and not m1.
    dialog.setTextValue(QStringLiteral("250317000003"));
    dialog.accept();
  });
  actions->assign_mac();
  modals.expect<ReasonConfirmDialog>(answer(visto, true, QStringLiteral("retirado")));
  actions->delete_device();

  // One entry per command and in the order they ran. The change of identifier is filed under the
  // new one with both in its detail, so the history can be followed across it. The deletion keeps
  // the name and the number of samples, which can no longer be looked up. Commands that were given
  // no reason leave it empty.
  EXPECT_THAT(anotadas(*registro),
              ElementsAre(Anotada{"nombre", m1, R"({"antes":{"nombre":"Nevera"},"despues":{"nombre":"Cámara 1"}})", ""},
                          Anotada{"umbrales", m1,
                                  R"({"antes":{"umbral_alta_c":30.0,"umbral_baja_c":0.0},)"
                                  R"("despues":{"umbral_alta_c":8.0,"umbral_baja_c":2.5}})",
                                  "vacunas en la cámara"},
                          Anotada{"ajustes_alarma", m1,
                                  R"({"antes":{"retardo_min":0,"repetir_min":60,"histeresis_c":0.5,"escalar_min":0},)"
                                  R"("despues":{"retardo_min":0,"repetir_min":15,"histeresis_c":0.5,"escalar_min":0}})",
                                  ""},
                          Anotada{"borrar_memoria", m1,
                                  R"({"nombre":"Cámara 1","antes":{"hay_que_borrar_flash":false},)"
                                  R"("despues":{"hay_que_borrar_flash":true}})",
                                  "cambio de pila"},
                          Anotada{"reidentificacion", m3,
                                  R"({"nombre":"Cámara 1","antes":{"identificador":")" + m1 +
                                      R"("},"despues":{"identificador":")" + m3 + R"("}})",
                                  ""},
                          Anotada{"eliminacion", m3, R"({"nombre":"Cámara 1","muestras":2})", "retirado"}));
  EXPECT_EQ(registro->leer().front().usuario, "ana");
}

// With `motivo_obligatorio` on, an empty reason is refused and the dialog waits for one.
TEST_F(DeviceActionsTest, ARequiredReasonIsAskedForUntilGiven) {
  const auto device = add_device(1, "Nevera");
  // Turning the rule on is itself noted, with its own reason, and is the first of the two entries
  // counted at the end.
  registro->fijar_motivo_obligatorio(true, "procedimiento PNT-12");
  build(false);
  BoxSeen refusal;
  modals.expect<ReasonConfirmDialog>([&](ReasonConfirmDialog& dialog) {
    // Queued here because the refusal opens on top of this dialog, during the first click on
    // Aceptar.
    modals.expect<QMessageBox>(press(refusal));
    dialog.accept_button().click();
    EXPECT_TRUE(dialog.isVisible()) << "still open after the refusal";
    dialog.reason_field().setText(QStringLiteral("sonda cambiada"));
    dialog.accept_button().click();
  });
  actions->mark_delete_flash();
  EXPECT_EQ(refusal.title, QStringLiteral("Borrar memoria"));
  EXPECT_EQ(refusal.text, QStringLiteral("Indica el motivo."));
  EXPECT_TRUE(device->hay_que_borrar_flash);

  BoxSeen alarms_refusal;
  modals.expect<AlarmDialog>([&](AlarmDialog& dialog) {
    // A valid threshold, so the missing reason is the one thing that can stop the save.
    dialog.high_field().setText(QStringLiteral("9"));
    modals.expect<QMessageBox>(press(alarms_refusal));
    dialog.save_button().click();
    dialog.cancel_button().click();
  });
  actions->configure_alarms();
  EXPECT_EQ(alarms_refusal.text, QStringLiteral("Indica el motivo."));
  EXPECT_EQ(device->configuracion.umbral_alarma_temp_alta, 3840) << "nothing saved without the reason";
  const auto entradas = anotadas(*registro);
  // The rule and the erase mark. The first, refused attempt and the cancelled alarm dialog have
  // left no entry.
  ASSERT_EQ(entradas.size(), 2U);
  EXPECT_EQ(entradas[0], (Anotada{"motivo_obligatorio", std::nullopt,
                                  R"({"antes":{"motivo_obligatorio":false},"despues":{"motivo_obligatorio":true}})",
                                  "procedimiento PNT-12"}));
  EXPECT_EQ(entradas[1].motivo, "sonda cambiada");
}

// A workbook written is noted with its path and its SHA-256, after a seal
// whose heads it prints.
TEST_F(DeviceActionsTest, AnExportIsSealedFirstAndNotedWithItsFilesDigest) {
  add_device(1, "Nevera", two_samples());
  int seals = 0;
  // Set before build(), which copies it into the options. The counter is captured by reference and
  // read after the wait, when the worker is done.
  seal_lines = [&seals] {
    ++seals;
    return std::vector<std::string>{"Cabeza de la cadena | auditoria=0123456789ab | dispositivos=ba9876543210"};
  };
  build(false);
  actions->generate_excel();
  actions->exports().wait();
  // One seal for the whole export, taken before the workbook is written because the workbook
  // prints the heads it returns.
  EXPECT_EQ(seals, 1);
  const auto workbook = export_folder / "Nevera - 2025.xlsx";
  ASSERT_TRUE(std::filesystem::exists(workbook));
  // The digest is computed again from the file on disk, so the entry matches just if it was made
  // from the finished workbook. The path goes through ValorDetalle to get the same quoting and
  // escaping as in the entry, whatever characters the temporary folder's name has.
  EXPECT_THAT(anotadas(*registro),
              ElementsAre(Anotada{"exportacion", mac_n(1).to_decimal_string(),
                                  R"({"formato":"xlsx","ruta":)" + ValorDetalle(path_text(workbook)).texto() +
                                      R"(,"sha256":")" + a_hex(sha256_fichero(workbook)) + R"("})",
                                  ""}));
}

}  // namespace
}  // namespace tarnel

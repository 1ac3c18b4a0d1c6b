/*
 * Runs the whole application on a temporary data folder and checks it from outside: the window,
 * the log file, the database, the audit record and the messages that reach local mail and bot
 * servers. Worker calls and services leave items in a queue, and the tests empty it by calling the
 * pump by hand, so a check on the window comes after that call. Results from other threads are
 * awaited with a repeated condition. A test that looks at the files of a finished run calls
 * on_close first, because the closing steps write the snapshot, the seal and the last log line.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <SQLiteCpp/Database.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QAction>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>

#include <SQLiteCpp/Database.h>

#include "audit/RegistroAuditoria.h"
#include "audit/Sello.h"
#include "foundations/readings.h"
#include "foundations/time_texts.h"
#include "foundations/thread_names.h"
#include "notify/AlmacenAvisos.h"
#include "shell/StartupError.h"
#include "shell/TarnelApp.h"
#include "storage/ErrorAlmacen.h"
#include "app_support.h"
#include "shell_gui_support.h"
#include "support/ManualClock.h"
#include "support/eventually.h"
#include "support/TempDir.h"
#include "support/botapi/BotApiFalsa.h"
#include "support/file_bytes.h"
#include "support/indice_danado.h"
#include "support/smtp/ServidorSmtp.h"
#include "ui/UiFonts.h"

namespace tarnel {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

const Mac kMac({25, 3, 17, 0, 0, 1});

// The real services on a temporary data folder, with no serial port to look
// at and a clock whose sleeps return at once, so that stopping is quick.
class AppTest : public ::testing::Test {
 protected:
  // The Qt application has to exist before a test builds its first window.
  AppTest() { test::ensure_qt_application(); }

  std::unique_ptr<TarnelApp> make_app(const std::string& modo) { return test::app_de_prueba(modo, datos()); }

  // A stored device with ten samples, as an earlier run left it.
  void store_device() const { test::guardar_dispositivo(datos(), kMac, "Sala"); }

  // Gives the path without creating the folder. Tests that put a file there before an application
  // or a store has run create it themselves.
  std::filesystem::path datos() const { return dir / "datos"; }
  std::vector<std::string> log_texts() const { return test::log_file_texts(datos() / "tarnel.log"); }

  // Taking the items empties the queue, so the result counts the log lines since the last call,
  // and items of other kinds are dropped with them.
  static int log_items(UiQueue& queue) {
    int n = 0;
    for (const auto& item : queue.take_all()) {
      n += item.kind == UiItemKind::Log ? 1 : 0;
    }
    return n;
  }

  // Declared before the environment values, which are built from its path, and so removed after
  // they are restored.
  test::TempDir dir;
  // Nothing of the user's is read or written, whatever a default would pick.
  test::ScopedEnv appdata{"APPDATA", (dir / "appdata").string()};
  test::ScopedEnv home{"HOME", dir.path().string()};
  test::ScopedEnv extra_ports{"TARNEL_PUERTOS_EXTRA", std::nullopt};
};

// One mode with its preferred window size, its minimum size, and whether it has the diagnostics
// view and queued log lines.
struct ModeCase {
  const char* modo;
  QSize size;
  QSize minimum;
  bool debug;
};

class AppModeTest : public AppTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(AppModeTest, WindowAndLogFollowTheMode) {
  const ModeCase& mode = GetParam();
  auto app = make_app(mode.modo);
  EXPECT_EQ(app->modo, mode.modo);
  EXPECT_EQ(app->debug_mode, mode.debug);
  ASSERT_NE(app->root, nullptr);
  // The mode's size where the screen's free area holds it (the test screen may be smaller).
  EXPECT_EQ(app->root->size(),
            mode.size.boundedTo(QGuiApplication::primaryScreen()->availableSize()).expandedTo(mode.minimum));
  // The minimum outranks the screen in the size checked above: in debug mode a free area of 800 by
  // 600 cuts 1100 by 720 down to 800 by 600, and the minimum of 900 by 540 then widens it to 900
  // by 600.
  EXPECT_EQ(app->root->minimumSize(), mode.minimum);
  EXPECT_EQ(app->root->diagnostics() != nullptr, mode.debug);
  EXPECT_EQ(app->root->windowTitle(), QStringLiteral("TARNEL"));

  EXPECT_FALSE(app->root->isVisible()) << "hidden until the loop's first idle moment";
  QCoreApplication::processEvents();
  EXPECT_TRUE(app->root->isVisible());

  // Throws away the lines queued during the start, so that the next count covers just the one
  // written below.
  log_items(app->ui_queue);
  app->log_threadsafe("línea de prueba");
  EXPECT_EQ(log_items(app->ui_queue), mode.debug ? 1 : 0);
  const auto texts = log_texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "Inicio de Tarnel | version=Tarnel 2.3.1 | modo=" + std::string(mode.modo) +
                               " | log=" + (datos() / "tarnel.log").string());
  EXPECT_EQ(texts.back(), "línea de prueba");
}

INSTANTIATE_TEST_SUITE_P(Modes, AppModeTest,
                         ::testing::Values(ModeCase{"usuario", {600, 480}, {580, 455}, false},
                                           ModeCase{"debug", {1100, 720}, {900, 540}, true}),
                         [](const auto& info) { return std::string(info.param.modo); });

TEST_F(AppTest, UsuarioModeQueuesNoLineWhileTheFileGetsEveryOne) {
  auto app = make_app("usuario");
  constexpr int kWorkers = 4;
  std::vector<std::thread> workers;
  workers.reserve(kWorkers);
  for (int w = 0; w < kWorkers; ++w) {
    workers.push_back(start_named_thread("Obrero" + std::to_string(w), [&app, w] {
      for (int i = 0; i < 50; ++i) {
        app->log_threadsafe("obrero " + std::to_string(w) + " linea " + std::to_string(i));
      }
    }));
  }
  for (auto& worker : workers) {
    worker.join();
  }
  EXPECT_EQ(log_items(app->ui_queue), 0);
  int lines = 0;
  for (const auto& text : log_texts()) {
    // rfind from position 0 matches only at the beginning, so the start line and the services' own
    // lines are not counted.
    lines += text.rfind("obrero ", 0) == 0 ? 1 : 0;
  }
  // Four workers of fifty lines each; a smaller number would mean that a line was lost between
  // threads.
  EXPECT_EQ(lines, 200);
}

TEST_F(AppTest, FiftyRequestsFromAWorkerGiveOneRefreshWithTheReadings) {
  store_device();
  auto app = make_app("debug");
  ReadingsTableModel& readings = app->root->diagnostics()->readings();
  EXPECT_EQ(readings.rowCount(), 9) << "filled at start-up, position 0 being the reserved first sample";
  ASSERT_EQ(app->root->selected_mac()->to_long(), kMac.to_long()) << "the first device is selected at start-up";
  // The spy is attached after the start has filled the table, so that first fill is not counted.
  QSignalSpy resets(&readings, &QAbstractItemModel::modelReset);

  std::thread worker = start_named_thread("Peticiones", [&app] {
    for (int i = 0; i < 50; ++i) {
      app->refresh_threadsafe();
    }
  });
  worker.join();
  // The worker has been joined by now, so the fifty requests are waiting together when the queue
  // is processed; one reset shows that they were merged.
  app->pump()->_process_queue();
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(readings.rowCount(), 9) << "position 0 is the reserved first sample";
}

TEST_F(AppTest, ReceiverStateReachesTheHeader) {
  auto app = make_app("usuario");
  app->receiver_state_threadsafe(true);
  app->pump()->_process_queue();
  EXPECT_EQ(app->root->header().receiver_label().text(), QStringLiteral("Conectado"));
}

// Until a channel takes alarms the card says so; a subscribed Telegram chat is one.
TEST_F(AppTest, AFreshInstallationSaysThatAlarmsReachNoOne) {
  {
    auto app = make_app("usuario");
    const QLabel* line = app->root->notices().line(MainWindow::NOTICE_ALERTS);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->text().contains(QStringLiteral("configura")));
    // The first application is closed and destroyed at the end of this block, before the list of
    // chats is written for the second one to read at its start.
    app->on_close();
  }
  std::ofstream(datos() / "listaRegistrados_python.json", std::ios::binary) << "[55]";
  auto app = make_app("usuario");
  EXPECT_EQ(app->root->notices().line(MainWindow::NOTICE_ALERTS), nullptr);
}

// An alarm of the fan-out reaches the desktop through the tray, which shows every logger.
TEST_F(AppTest, AnAlarmIsAnnouncedOnTheDesktopAndTheTrayListsTheLoggers) {
  store_device();
  TarnelAppOptions options;
  options.carpeta_datos = datos();
  options.enumerator = [] { return std::optional<std::vector<PortInfo>>(std::vector<PortInfo>{}); };
  options.clock = std::make_shared<test::ManualClock>();
  // Answers yes whatever desktop the test runs on, so the tray is created even where none exists.
  // This option is why the test builds its own options instead of using make_app.
  options.tray_available = [] { return true; };
  auto app = std::make_unique<TarnelApp>("usuario", std::move(options));
  for (int turn = 0; turn < 10; ++turn) {
    QCoreApplication::processEvents();  // the first idle moment starts the tray
  }
  ASSERT_NE(app->tray(), nullptr);
  ASSERT_EQ(app->tray()->device_actions().size(), 1U);
  EXPECT_EQ(app->tray()->device_actions()[0]->text(), QStringLiteral("Sala"));
  EXPECT_TRUE(app->tray()->icon().toolTip().startsWith(QStringLiteral("Tarnel\nSala: ")));

  // Decided now, by the fan-out's own clock.
  app->avisos.enviar({TipoAviso::temperatura, "Alarma Temperatura en Dispositivo Sala: 31.0ºC", timestamp_now(), kMac});
  // Other items (the record's check after the start) may come before it.
  ASSERT_TRUE(test::eventually([&app] {
    app->pump()->_process_queue();
    return app->tray()->last_announcement().has_value();
  }));
  EXPECT_EQ(app->tray()->last_announcement().value_or(QString()).toStdString(), "Alarma Temperatura en Dispositivo Sala: 31.0ºC");
  app->on_close();
}

// A check-in whose reading is a diagnostic code: the window marks the logger,
// and the desktop hears of it once, from the alarm layer's own message.
TEST_F(AppTest, ASensorErrorIsToldOnTheDesktopOnce) {
  store_device();
  TarnelAppOptions options;
  options.carpeta_datos = datos();
  options.enumerator = [] { return std::optional<std::vector<PortInfo>>(std::vector<PortInfo>{}); };
  const auto clock = std::make_shared<test::ManualClock>();
  clock->hold_wall_during_sleeps();  // the logger stays just heard, the alarm just decided
  options.clock = clock;
  options.tray_available = [] { return true; };
  auto app = std::make_unique<TarnelApp>("usuario", std::move(options));
  for (int turn = 0; turn < 10; ++turn) {
    QCoreApplication::processEvents();  // the first idle moment starts the tray
  }
  ASSERT_NE(app->tray(), nullptr);
  QSignalSpy announced(app->root.get(), &MainWindow::announced);

  // What the engine does with such a check-in: the logger heard, its alarms decided.
  constexpr std::int64_t kCode = 32767;
  {
    // The lock covers the change to the shared device and is released at the end of the block,
    // before the alarm layer is called.
    const auto lock = app->store->bloquear();
    app->store->obtener(kMac)->anotar_escucha(clock->wall_seconds(), kCode, true);
  }
  app->serial->alarmas().lectura_en_vivo(kMac, kCode);
  // Counts in what the window has announced so far; the spy keeps the arguments of each signal,
  // and the first one is the text.
  const auto sensor_notices = [&announced] {
    int n = 0;
    for (const QList<QVariant>& args : announced) {
      n += args[0].toString().contains(QStringLiteral("Error de sensor")) ? 1 : 0;
    }
    return n;
  };
  // Waits for the first notice, which comes through the queue.
  ASSERT_TRUE(test::eventually([&] {
    app->pump()->_process_queue();
    return sensor_notices() > 0;
  }));
  // Three more refreshes with the device still in error give a repeated notice the chance to
  // appear, so the count of one below means something.
  for (int turn = 0; turn < 3; ++turn) {
    app->root->refresh_devices();
    app->pump()->_process_queue();
  }
  EXPECT_EQ(app->root->identity().health().text(), QStringLiteral("Error de sensor"));
  EXPECT_EQ(sensor_notices(), 1);
  EXPECT_EQ(app->tray()->last_announcement().value_or(QString()).toStdString(),
            "Error de sensor en Dispositivo Sala: Error sensor 0x7FFF: Error genérico de sensor generado por un "
            "firmware anterior");
  app->on_close();
}

// "Exportar Excel" from the window: the workbook's place shows in the card, no box waits.
TEST_F(AppTest, AnExportShowsWhereTheWorkbookWent) {
  store_device();
  auto app = make_app("usuario");
  // The click returns before the result is known; the workbook's line arrives through the queue,
  // so the pump is run until it is there.
  app->root->actions().action_buttons()[0]->click();
  const QLabel* line = nullptr;
  ASSERT_TRUE(test::eventually([&] {
    app->pump()->_process_queue();
    line = app->root->notices().line(MainWindow::NOTICE_WORKBOOK);
    return line != nullptr;
  }));
  EXPECT_TRUE(line->text().startsWith(QStringLiteral("Libro guardado en ")));
  // The name joins the logger's name with the year of its samples, which are from March 2025.
  EXPECT_TRUE(line->text().contains(QStringLiteral("Sala - 2025.xlsx")));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  app->on_close();
}

// Boxes, dialogs and field menus take the window's family, not Qt's default.
TEST_F(AppTest, BoxesAndFieldMenusUseTheWindowsFontFamily) {
  auto app = make_app("usuario");
  const QString family = UiFonts().regular().family;
  // QFontInfo gives the family really in use, not the one asked for, so a silent substitution on
  // one side would show.
  EXPECT_EQ(QFontInfo(QApplication::font()).family(), family);
  QMessageBox box(QMessageBox::Information, QStringLiteral("TARNEL"), QStringLiteral("Texto"), QMessageBox::Ok,
                  app->root.get());
  EXPECT_EQ(QFontInfo(box.font()).family(), family);
  QLineEdit field;
  // Qt hands the menu over to the caller, so the pointer deletes it at the end of the test.
  const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
  EXPECT_EQ(QFontInfo(menu->font()).family(), family);
}

// A start with a log file that opens, or with one that cannot.
struct OpeningCase {
  const char* name;
  bool log_opens;
};

class AppOpeningTest : public AppTest, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(AppOpeningTest, DebugLogViewOpensWithTheStartLineAndServiceLinesFollow) {
  if (!GetParam().log_opens) {
    std::filesystem::create_directories(datos() / "tarnel.log");  // a folder cannot be opened as the file
  }
  auto app = make_app("debug");
  const std::string opening =
      "Aplicación Tarnel iniciada en modo debug | Log persistente: " + (datos() / "tarnel.log").string();
  if (GetParam().log_opens) {
    EXPECT_FALSE(app->file_log.error);
    EXPECT_THAT(test::log_view_lines(*app->root), ElementsAre(opening));
  } else {
    // The error is asserted first because the expected second line is built from its text.
    ASSERT_TRUE(app->file_log.error);
    EXPECT_THAT(test::log_view_lines(*app->root),
                ElementsAre(opening, "No se pudo abrir el log persistente: " + *app->file_log.error));
  }

  app->log_threadsafe("linea de un servicio");
  app->pump()->_process_queue();
  EXPECT_EQ(test::log_view_lines(*app->root).back(), "linea de un servicio");

  // Without a log file the program still runs and closes with its snapshot.
  app->on_close();
  EXPECT_TRUE(std::filesystem::exists(datos() / "mapa_python.json"));
}

INSTANTIATE_TEST_SUITE_P(LogFile, AppOpeningTest,
                         ::testing::Values(OpeningCase{"opens", true}, OpeningCase{"cannot_open", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppTest, CloseRunsTheShutdownOnceAndLeavesTheSnapshot) {
  auto app = make_app("usuario");
  auto device = std::make_shared<Dispositivo>();
  device->configuracion.mac = kMac;
  device->configuracion.nombre = "Cámara";
  // Stored after the start, so the device is in the snapshot and in the database just because this
  // run saved it.
  app->store->put(kMac, device);

  app->on_close();
  EXPECT_TRUE(app->finished());
  EXPECT_EQ(app->root, nullptr);
  EXPECT_EQ(app->pump(), nullptr);
  // The window and the pump are gone by now, so a repeated close must return without going through
  // its steps again.
  app->on_close();
  app->restore_window();  // a late show request finds no window

  const auto texts = log_texts();
  // Keeps the positions counted from the end in range. The search below stops two lines before the
  // end, and gets that same position back when the request line is missing.
  ASSERT_GE(texts.size(), 4U);
  EXPECT_THAT(texts.front(), StartsWith("Inicio de Tarnel | "));
  // The record's seal, with the heads as an outside anchor, is the close's last step.
  EXPECT_NE(std::find(texts.begin(), texts.end() - 2, "Cierre solicitado"), texts.end() - 2);
  EXPECT_THAT(texts[texts.size() - 2], StartsWith("Cabeza de la cadena | auditoria="));
  EXPECT_EQ(texts.back(), "Tarnel cerrado correctamente");
  EXPECT_THAT(test::file_bytes(datos() / "mapa_python.json"), HasSubstr(kMac.to_decimal_string()));

  // A second store on the same file shows what really reached the database, apart from what the
  // application held in memory.
  MapaStore reread(datos() / "tarnel.db");
  reread.cargar();
  ASSERT_NE(reread.obtener(kMac), nullptr);
  EXPECT_EQ(reread.obtener(kMac)->configuracion.get_nombre(), "Cámara");
}

// Opens the record in the given database and returns the name of each action in the order read, so
// a test can compare a run's whole history at once.
std::vector<std::string> acciones(const std::filesystem::path& bd) {
  std::vector<std::string> out;
  for (const auto& e : RegistroAuditoria(bd).leer()) {
    out.push_back(e.accion);
  }
  return out;
}

// Each run leaves its start and close in the record, the close sealed; a run
// that never closed is found by the next one.
TEST_F(AppTest, TheRecordNotesEachRunAndSealsItsClose) {
  store_device();
  // The temporary application is destroyed at the end of this statement, so the record is read
  // below with no program running on it.
  make_app("usuario")->on_close();
  const auto bd = datos() / "tarnel.db";
  EXPECT_THAT(acciones(bd), ElementsAre("cadena_iniciada", "inicio", "cierre", "sello"));
  const auto registro = RegistroAuditoria(bd).leer();
  // Entry 0 is the beginning of the chain, so the start of the run is entry 1.
  EXPECT_THAT(registro[1].detalle, HasSubstr("\"version\":\"Tarnel 2.3.1\""));
  const auto sello = leer_detalle_sello(registro.back().detalle);
  ASSERT_TRUE(sello);
  EXPECT_EQ(sello->dispositivos.size(), 1U);
  const auto texts = log_texts();
  // The line is rebuilt from the record's last hash and the seal's combined value; an equal text
  // means that the log and the database name the same heads.
  EXPECT_EQ(texts[texts.size() - 2], linea_cabezas(registro.back().hash, sello->combinado));

  // Destroyed without on_close, so the record ends at an "inicio" with no "cierre" after it.
  make_app("usuario").reset();  // ended without its close, as a killed run
  // This run finds the open end and notes "fin_anomalo" before its own "inicio", which puts that
  // entry at index 5. The chain goes on: "cadena_iniciada" is not repeated.
  make_app("usuario")->on_close();
  EXPECT_THAT(acciones(bd), ElementsAre("cadena_iniciada", "inicio", "cierre", "sello", "inicio", "fin_anomalo",
                                        "inicio", "cierre", "sello"));
  EXPECT_THAT(RegistroAuditoria(bd).leer()[5].detalle, HasSubstr("La ejecución anterior terminó sin cerrarse"));
}

// The check after each start: an altered record shows in red on the card, says
// why in "Información" and stays noted in the record.
TEST_F(AppTest, TheCheckAfterTheStartShowsAnAlteredRecord) {
  store_device();
  {
    auto app = make_app("usuario");
    // The check runs after the start, so its result is awaited first; then the pump brings it to
    // the window. An intact record leaves no line on the card.
    ASSERT_TRUE(test::eventually([&] { return app->auditoria->ultima_verificacion().has_value(); }));
    app->pump()->_process_queue();
    EXPECT_EQ(app->root->notices().line(MainWindow::RECORD_NOTICE), nullptr);
    EXPECT_THAT(app->auditoria->ultima_verificacion()->lineas().front(),
                StartsWith("Registro íntegro: 10 muestras en 1 bloques"));
    app->on_close();
  }
  {
    SQLite::Database bd(datos() / "tarnel.db", SQLite::OPEN_READWRITE);
    // Both columns change together: a degree is 128 raw units, since 2816 is 22 °C, so 3000 is
    // 23.4. The row still agrees with itself, and the difference shows against the block that
    // covers positions 0 to 9.
    bd.exec("UPDATE muestras SET temperatura_raw = 3000, temperatura = 23.4 WHERE posicion = 4");
  }
  auto app = make_app("usuario");
  ASSERT_TRUE(test::eventually([&] { return app->auditoria->ultima_verificacion().has_value(); }));
  app->pump()->_process_queue();
  const std::string fallo = "muestra 4 de " + kMac.to_decimal_string() + ": no coincide con el bloque 0-9";
  const QLabel* aviso = app->root->notices().line(MainWindow::RECORD_NOTICE);
  ASSERT_NE(aviso, nullptr);
  EXPECT_THAT(aviso->text().toStdString(), StartsWith("<b>Registro alterado</b>: " + fallo));
  // Exactly one line: a single altered sample is reported once, and the line for an intact record
  // is absent.
  EXPECT_THAT(app->auditoria->ultima_verificacion()->lineas(), ElementsAre(StartsWith(fallo)));
  EXPECT_THAT(log_texts(), Contains(StartsWith("Verificación del registro | " + fallo)));
  app->on_close();
  EXPECT_THAT(acciones(datos() / "tarnel.db"), Contains("verificacion"));
}

// The engine's check of the file after the start finds what the store's own
// reads never touch, and says it in the log and in "Información".
TEST_F(AppTest, TheCheckOfTheDatabaseAfterTheStartShowsInInformation) {
  struct Caso {
    bool danar;
    std::string linea;
  };
  for (const Caso& caso : {Caso{false, "\nBase de datos: correcta"}, Caso{true, "\nBase de datos: dañada: "}}) {
    // Both cases use the same path, so the first one's database and log are removed before the
    // second begins.
    std::filesystem::remove_all(datos());
    store_device();
    const auto bd = datos() / "tarnel.db";
    if (caso.danar) {
      // The damage is done to a closed database, after the device was stored and before the
      // application opens it.
      test::danar_indice(bd, "idx_muestras_timestamp_raw");
    }
    auto app = make_app("usuario");
    ASSERT_TRUE(test::eventually([&] { return app->comprobacion_bd->resultado().has_value(); }));
    QAction* information = nullptr;
    for (QAction* action : app->root->actions().more_menu().actions()) {
      if (action->text() == QStringLiteral("Información")) {
        information = action;
      }
    }
    ASSERT_NE(information, nullptr);
    // "Información" opens a modal box, which would hold the test up, so the helper notes its text
    // and rejects it.
    const auto seen = test::trigger_catching_modal(*information);
    ASSERT_TRUE(seen);
    EXPECT_THAT(seen->text.toStdString(), HasSubstr(caso.linea));
    if (caso.danar) {
      EXPECT_THAT(log_texts(), Contains(StartsWith("La base de datos está dañada: " + bd.string() + " | quick_check: ")));
    } else {
      EXPECT_THAT(log_texts(), Contains("Comprobación de la base de datos | correcta"));
    }
    app->on_close();
  }
}

TEST_F(AppTest, TheStartRemovesTheTemporaryFilesAKilledRunLeftAndNothingElse) {
  std::filesystem::create_directories(datos());
  // This name and the next have a beginning of the program's own, sixteen hexadecimal digits and
  // ".tmp". The third has the same ending after a different beginning, so the ending alone must
  // not decide what is deleted.
  const auto map_tmp = datos() / "mapa_python_0123456789abcdef.tmp";
  const auto state_tmp = datos() / ".window_state.json.a1b2c3d4e5f60718.tmp";
  std::ofstream(map_tmp, std::ios::binary) << std::string(4096, '{');
  std::ofstream(state_tmp, std::ios::binary) << "{}";
  const auto foreign = datos() / "copia_0123456789abcdef.tmp";
  std::ofstream(foreign, std::ios::binary) << "del usuario";

  auto app = make_app("usuario");
  EXPECT_FALSE(std::filesystem::exists(map_tmp));
  EXPECT_FALSE(std::filesystem::exists(state_tmp));
  EXPECT_EQ(test::file_bytes(foreign), "del usuario");
  const auto texts = log_texts();
  // The size in the line is that of the file before it was deleted: 4096 braces here, and the two
  // characters "{}" for the other.
  EXPECT_THAT(texts, ::testing::Contains("Fichero temporal sobrante borrado: " + map_tmp.string() + " | bytes=4096"));
  EXPECT_THAT(texts, ::testing::Contains("Fichero temporal sobrante borrado: " + state_tmp.string() + " | bytes=2"));
  app->on_close();
}

// "correo.json" turns e-mail on: an alarm of the fan-out reaches the server
// with the device's state, and the close still ends cleanly.
TEST_F(AppTest, AlarmsOfTheFanOutGoByEMailWithTheDevicesState) {
  store_device();
  // Declared before the application, so the server is still there while the application closes and
  // is destroyed.
  test::ServidorSmtp servidor(dir.path());
  // Written before the start, so the application finds e-mail already configured when it is built.
  FicheroAjustesCorreo(datos() / "correo.json", nullptr).escribir(servidor.ajustes());
  auto app = make_app("usuario");
  ASSERT_TRUE(app->correo->activo());
  app->avisos.enviar({TipoAviso::temperatura, "Alarma Temperatura en Dispositivo Sala: 22.0 °C", 1742216400, kMac});
  const auto recibidos = servidor.esperar(1);
  ASSERT_EQ(recibidos.size(), 1U);
  EXPECT_EQ(recibidos[0].asunto, "[Tarnel] Alarma Temperatura en Dispositivo Sala: 22.0 °C");
  // The blank line before it shows that the device's state is a paragraph of its own, after the
  // alarm's text.
  EXPECT_THAT(recibidos[0].cuerpo, HasSubstr("\r\n\r\nDispositivo: Sala\r\n"));
  EXPECT_THAT(recibidos[0].cuerpo, HasSubstr("Historial: "));
  app->on_close();
  EXPECT_EQ(log_texts().back(), "Tarnel cerrado correctamente");
}

TEST_F(AppTest, AFailedShutdownStepIsLoggedAndTheLaterStepsStillRun) {
  auto app = make_app("usuario");
  // The database file turns into a folder: the snapshot cannot be written.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    // The two companion files go as well, so that nothing of the old database remains beside the
    // folder. Removing one that does not exist is not an error.
    std::filesystem::remove(datos() / (std::string("tarnel.db") + suffix));
  }
  std::filesystem::create_directories(datos() / "tarnel.db");

  app->on_close();
  EXPECT_TRUE(app->finished());
  const auto texts = log_texts();
  ASSERT_GE(texts.size(), 3U);
  // The order of the last three lines is the order of the steps: the database, then the record,
  // then the summary that names both.
  EXPECT_THAT(texts[texts.size() - 3], StartsWith("Error al cerrar | base de datos | "));
  // Nor can the record's close and seal, which live in the same file.
  EXPECT_THAT(texts[texts.size() - 2], StartsWith("Error al cerrar | registro de auditoria | "));
  EXPECT_EQ(texts.back(), "Tarnel cerrado con errores | pasos=base de datos, registro de auditoria");
  EXPECT_TRUE(std::filesystem::exists(datos() / "mapa_python.json")) << "the JSON copy is still written";
  EXPECT_EQ(app->run(), TarnelApp::EXIT_STATUS_CLOSE_FAILED) << "a close with errors is not a clean end";
}

TEST_F(AppTest, TheHeaderSaysWhileTheDatabaseRefusesWritesAndTheLogSaysWhenItTakesThemAgain) {
  auto app = make_app("usuario");
  auto device = std::make_shared<Dispositivo>();
  device->configuracion.mac = kMac;
  app->store->put(kMac, device);
  const QLabel& line = app->root->header().storage_label();
  {
    SQLite::Database other(datos() / "tarnel.db", SQLite::OPEN_READWRITE);
    other.setBusyTimeout(60'000);  // the program's own threads may be writing just then
    // Takes SQLite's write lock without changing anything. The connection is destroyed at the end
    // of the block, which rolls back and frees the lock for the second save.
    other.exec("BEGIN IMMEDIATE");
    EXPECT_THROW(app->store->guardar_dispositivo(*device), ErrorAlmacen);
    app->pump()->_process_queue();
    // isVisibleTo asks whether the label would be seen with its window shown, so the answer does
    // not depend on the window being on the screen yet.
    EXPECT_TRUE(line.isVisibleTo(app->root.get()));
    EXPECT_EQ(line.text().toStdString(), "No se pueden guardar datos: otro programa tiene bloqueada la base de datos");
  }
  // The same save as before now succeeds, and that success is what removes the warning and writes
  // the line about saving again.
  app->store->guardar_dispositivo(*device);
  app->pump()->_process_queue();
  EXPECT_FALSE(line.isVisibleTo(app->root.get()));
  const auto texts = log_texts();
  EXPECT_THAT(texts, ::testing::Contains("No se pueden guardar datos: otro programa tiene bloqueada la base de datos"));
  EXPECT_THAT(texts, ::testing::Contains("Se vuelven a guardar datos"));
  app->on_close();
}

TEST_F(AppTest, TheCloseWaitsForAnotherProgramsLockAndSaysWhichStepWaited) {
  auto app = make_app("usuario");
  auto device = std::make_shared<Dispositivo>();
  device->configuracion.mac = kMac;
  app->store->put(kMac, device);
  device->configuracion.nombre = "Cámara";  // only the close writes this
  SQLite::Database other(datos() / "tarnel.db", SQLite::OPEN_READWRITE);
  other.setBusyTimeout(60'000);  // the program's own threads may be writing just then
  // Unlike in the test before, this lock lasts until the test ends, so the closing save cannot get
  // through however long it waits.
  other.exec("BEGIN IMMEDIATE");

  app->on_close();
  const auto texts = log_texts();
  EXPECT_THAT(texts, ::testing::Contains("Cierre | paso=base de datos | esperado=30.0 s por el bloqueo de la base de "
                                         "datos de otro programa"));
  EXPECT_THAT(texts, ::testing::Contains(StartsWith("Error al cerrar | base de datos | database is locked")));
  // The steps after it that write the database fail the same way.
  EXPECT_THAT(texts.back(), StartsWith("Tarnel cerrado con errores | pasos=base de datos"));
  // The status tells whoever started the program that the close failed, although the application
  // did reach its end.
  EXPECT_EQ(app->run(), TarnelApp::EXIT_STATUS_CLOSE_FAILED);
}

TEST_F(AppTest, CloseFromInsideAMessageBoxWaitsForTheBoxToClose) {
  auto app = make_app("debug");
  app->ui_queue.put_error("No se pudo exportar");
  bool closed_inside = false;
  // Queued before the pump runs, because the pump does not return while the error box is open; the
  // box's event loop runs this.
  QTimer::singleShot(0, [&] {
    ASSERT_NE(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()), nullptr);
    app->on_close();  // as a signal or the tray's "Salir" would
    closed_inside = true;
    EXPECT_NE(app->root, nullptr) << "not destroyed under the box's own loop";
  });
  app->pump()->_process_queue();
  // The assertion inside the lambda leaves just the lambda, so this flag shows that the close was
  // really asked for with the box open.
  ASSERT_TRUE(closed_inside);
  // The close goes on through later events, once the box's loop has been left. The limit of 1000
  // turns keeps a close that never ends from hanging the test.
  for (int turn = 0; turn < 1000 && !app->finished(); ++turn) {
    QCoreApplication::processEvents();
  }
  EXPECT_TRUE(app->finished());
  EXPECT_EQ(app->root, nullptr);
  EXPECT_EQ(log_texts().back(), "Tarnel cerrado correctamente");
}

TEST_F(AppTest, AMapThatCannotBeImportedIsSetAsideAndTheBoxHoldsUpNothing) {
  std::filesystem::create_directories(datos());
  const std::string legacy = R"({"dispositivos": {"1": {"configuracion": {"mac": "no es un identificador"}}}})";
  std::ofstream(datos() / "mapa_python.json", std::ios::binary) << legacy;
  // Atomic because the count is read here while another thread may be scanning, and declared
  // before the application because the enumerator keeps a reference to it.
  std::atomic<int> scans{0};
  TarnelAppOptions options;
  options.carpeta_datos = datos();
  options.enumerator = [&scans] {
    ++scans;
    return std::optional<std::vector<PortInfo>>(std::vector<PortInfo>{});
  };
  options.clock = std::make_shared<test::ManualClock>();
  auto app = std::make_unique<TarnelApp>("usuario", std::move(options));

  const auto& aviso = app->store->mapa_no_importado();
  ASSERT_TRUE(aviso && aviso->apartado);
  // The file set aside must hold the same bytes as the original, so the user loses nothing by the
  // failed import.
  EXPECT_EQ(test::file_bytes(*aviso->apartado), legacy);
  EXPECT_THAT(log_texts(), testing::Contains("Mapa no importado | " + aviso->texto()));
  EXPECT_THAT(aviso->texto(), HasSubstr((datos() / "mapa_python.json").string()));
  EXPECT_THAT(aviso->texto(), HasSubstr(aviso->apartado->string()));

  bool seen = false;
  QTimer::singleShot(0, [&] {
    const auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("TARNEL"));
    EXPECT_EQ(box->text().toStdString(), aviso->texto());
    // The receiver is still looked for while the box waits for the user.
    const int before = scans.load();
    // A growing count while the box is open shows that the search for the receiver does not depend
    // on the window's thread.
    EXPECT_TRUE(test::eventually([&] { return scans.load() > before; }));
    seen = true;
    app->on_close();
  });
  app->pump()->_process_queue();
  ASSERT_TRUE(seen);
  // The close was asked for inside the box, so it ends in later turns of the loop, as in the test
  // before.
  for (int turn = 0; turn < 1000 && !app->finished(); ++turn) {
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(app->finished());
  EXPECT_EQ(log_texts().back(), "Tarnel cerrado correctamente");
  EXPECT_EQ(test::file_bytes(*aviso->apartado), legacy);
}

// The outbox as the program wires it: what the last run could not deliver
// goes out at the start, in its order, saying so when it is late; and what is
// still on its way at the close stays.
TEST_F(AppTest, AnAlarmTheLastRunCouldNotDeliverGoesOutAtTheStart) {
  store_device();
  std::ofstream(datos() / "tokenLocal.txt") << "MiBot_bot 111111111:AAHsecretoDelBotA_0123456789\n";
  std::ofstream(datos() / "listaRegistrados_python.json") << "[55]";
  constexpr std::int64_t kStart = 1742216400;  // 17/03/2025 14:00 local
  // At ten minutes old this alarm goes out with the delay note and its original time, 14:00 less
  // 600 seconds, or 13:50. The next one is a minute old and goes out as it was written.
  const Aviso late{TipoAviso::temperatura, "Alarma Temperatura en Dispositivo Sala: 31.0ºC", kStart - 600, kMac};
  const Aviso recent{TipoAviso::normalizada, "Temperatura normalizada en Dispositivo Sala: 22.0ºC", kStart - 60, kMac};
  // Puts both alarms in the database before the start, as a run that could not deliver them would
  // leave them.
  AlmacenAvisos(datos() / "tarnel.db")
      .guardar(std::vector<AvisoPendiente>{{1, "Telegram", "55", late, 3}, {2, "Telegram", "55", recent, 0}});
  test::BotApiFalsa api(dir.path());
  TarnelAppOptions options;
  options.carpeta_datos = datos();
  options.enumerator = [] { return std::optional<std::vector<PortInfo>>(std::vector<PortInfo>{}); };
  // The program's loops sleep freely on this clock: the date stays at the start, so each alarm keeps its age.
  const auto clock = std::make_shared<test::ManualClock>(1000.0, kStart);
  clock->hold_wall_during_sleeps();
  options.clock = clock;
  options.telegram.base_api = api.base();
  options.telegram.ca_file = api.ca();
  auto app = std::make_unique<TarnelApp>("usuario", std::move(options));
  // Waiting for both sends first makes the comparison below one of order as well as of texts.
  ASSERT_TRUE(api.esperar_envios(2));
  EXPECT_EQ(api.enviados_a(55),
            (std::vector<std::string>{late.texto + " (enviado con retraso; hora original 17/03/2025 13:50)", recent.texto}));
  // An alarm leaves the outbox after its delivery is confirmed, which may be a little later than
  // the server's receipt of it.
  EXPECT_TRUE(test::eventually([&] { return app->avisos.pendientes().empty(); }));
  app->on_close();
  // Read again from the file: a delivered alarm left there would be sent a second time at the next
  // start.
  EXPECT_TRUE(AlmacenAvisos(datos() / "tarnel.db").cargar().empty());
  EXPECT_EQ(log_texts().back(), "Tarnel cerrado correctamente");
}

// A file that is not a usable database, with the name that the test case shows.
struct DamageCase {
  const char* name;
  std::string bytes;
};

class AppDamagedStoreTest : public AppTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(AppDamagedStoreTest, StartFailsNamingTheFileAndLeavesItUntouched) {
  std::filesystem::create_directories(datos());
  const auto db = datos() / "tarnel.db";
  {
    std::ofstream out(db, std::ios::binary);
    out << GetParam().bytes;
  }
  try {
    // The constructor itself must throw, so no application exists afterwards and no close runs.
    make_app("usuario");
    FAIL() << "the start should fail";
  } catch (const StartupError& e) {
    // The user's sentence, then the engine's text on a line of its own.
    EXPECT_THAT(e.what(), StartsWith("La base de datos está dañada: " + db.string() + "\n"));
  }
  // The damaged file stays byte for byte as it was, so it can still be examined or recovered.
  EXPECT_EQ(test::file_bytes(db), GetParam().bytes);
  // The log has the same sentence as the exception, but with " | " where the exception breaks the
  // line, so the entry stays on one line.
  EXPECT_THAT(log_texts().back(), StartsWith("Error de inicio | La base de datos está dañada: " + db.string() + " | "));
  EXPECT_FALSE(std::filesystem::exists(datos() / "mapa_python.json")) << "no snapshot of an unloaded store";
}

// Builds a file that begins as SQLite files do and is filled with one repeated byte up to 8192, so
// the failure comes from the contents and not from an unknown format.
std::string sqlite_header_then_garbage() {
  std::string bytes("SQLite format 3");
  // The string takes the literal without its ending zero, so it is added here; the format's
  // opening mark is 16 bytes with it.
  bytes.push_back('\0');
  // The length is given because the literal holds zero bytes; without it the text would end after
  // its first byte.
  bytes += std::string("\x10\x00\x01\x01\x00\x40\x20\x20", 8);
  bytes.resize(8192, '\x5A');
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(Damage, AppDamagedStoreTest,
                         ::testing::Values(DamageCase{"not_a_database", std::string(4096, '\x7F')},
                                           DamageCase{"damaged_pages", sqlite_header_then_garbage()}),
                         [](const auto& info) { return std::string(info.param.name); });

// "resumen_diario" asks for the daily summary: the program's mail worker
// sends it, with every stored device in it, once its time has come.
TEST_F(AppTest, TheDailySummaryGoesByEMailWithEveryDevice) {
  store_device();
  test::ServidorSmtp servidor(dir.path());
  auto ajustes = servidor.ajustes();
  // Midnight has passed at whatever time the program starts, so the summary is due at once.
  ajustes.resumen_diario = "00:00";
  FicheroAjustesCorreo(datos() / "correo.json", nullptr).escribir(ajustes);
  auto app = make_app("usuario");
  const auto recibidos = servidor.esperar(1);
  ASSERT_EQ(recibidos.size(), 1U);
  // The expected day is fixed, so the date has to come from the test's clock and not from the
  // machine's.
  EXPECT_EQ(recibidos[0].asunto, "[Tarnel] Resumen diario del 17/03/2025");
  EXPECT_THAT(recibidos[0].cuerpo, HasSubstr("\r\n\r\nDispositivo: Sala\r\n"));
  EXPECT_THAT(recibidos[0].cuerpo, HasSubstr("Excursiones en las últimas 24 h: ninguna"));
  app->on_close();
  EXPECT_EQ(log_texts().back(), "Tarnel cerrado correctamente");
}

// The program started on the first of April: March's PDF report of the stored
// logger goes to the recipients attached, and "Configurar correo" offers the box.
TEST_F(AppTest, LastMonthsPdfReportGoesByEMailOnTheFirstOfTheMonth) {
  store_device();
  test::ServidorSmtp servidor(dir.path());
  auto ajustes = servidor.ajustes();
  ajustes.informe_mensual = true;
  FicheroAjustesCorreo(datos() / "correo.json", nullptr).escribir(ajustes);
  TarnelAppOptions options;
  options.carpeta_datos = datos();
  options.enumerator = [] { return std::optional<std::vector<PortInfo>>(std::vector<PortInfo>{}); };
  // Five minutes into April makes March the month to report, and the ten samples of 17 March fall
  // inside it.
  options.clock = std::make_shared<test::ManualClock>(1000.0, 1743458700);  // 01/04/2025 00:05 local
  auto app = std::make_unique<TarnelApp>("usuario", std::move(options));
  EXPECT_TRUE(app->correo->informes_disponibles());
  std::optional<test::CorreoRecibido> informe;
  ASSERT_TRUE(test::eventually(
      [&] {
        // The report is looked for by its subject, since other messages may arrive before it.
        for (const auto& r : servidor.recibidos()) {
          if (r.asunto == "[Tarnel] Informe mensual de Sala: 03/2025") {
            informe = r;
          }
        }
        return informe.has_value();
      },
      std::chrono::seconds(60)));
  ASSERT_EQ(informe->adjuntos.size(), 1U);
  // The attachment's name covers the whole month, from the first to the 31st, and not just the day
  // that has samples.
  EXPECT_EQ(informe->adjuntos[0].nombre, "Sala - 2025-03-01 a 2025-03-31.pdf");
  EXPECT_EQ(informe->adjuntos[0].tipo, "application/pdf");
  EXPECT_TRUE(informe->adjuntos[0].datos.starts_with("%PDF-"));
  app->on_close();
  // A failed report would leave this text in the log even if a later attempt had delivered the
  // message.
  EXPECT_THAT(log_texts(), Not(Contains(HasSubstr("Informe mensual no enviado"))));
  EXPECT_EQ(log_texts().back(), "Tarnel cerrado correctamente");
}

}  // namespace
}  // namespace tarnel

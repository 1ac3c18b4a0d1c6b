// Every entry of every menu the window offers, in both modes and in the tray,
// does what it names: a dialog of its title opens, or its effect happens. The
// menus are found among the application's live widgets, not listed by hand,
// so that an entry added without an expected effect here fails the test, as
// does an entry whose command was never wired to the window.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include "foundations/readings.h"
#include "shell/TarnelApp.h"
#include "shell_gui_support.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"

namespace tarnel {
namespace {

// More devices than tabs: the rest go to the tabs' overflow menu.
const std::vector<std::string> kNames = {"Cámara frigorífica de carnes", "Cámara de pescado fresco",
                                         "Congelador del obrador", "Vitrina de postres del comedor",
                                         "Almacén de fruta y verdura"};

Mac device_mac(std::size_t n) { return Mac({25, 3, 17, 0, 0, static_cast<std::uint8_t>(n + 1)}); }

using test::ModalSeen;
using test::trigger_catching_modal;

class WindowMenusTest : public ::testing::TestWithParam<std::tuple<const char*, const char*>> {
 protected:
  WindowMenusTest() {
    test::ensure_qt_application();
    MapaStore store(datos() / "tarnel.db");
    store.cargar();
    for (std::size_t n = 0; n < kNames.size(); ++n) {
      auto device = std::make_shared<Dispositivo>();
      device->configuracion.mac = device_mac(n);
      device->configuracion.nombre = kNames[n];
      DatoT d;
      d.temperatura = 2816;
      d.temperatura_float = temperature_to_float(2816);
      d.timestamp = 1742216400;
      d.timestamp_real = true;
      device->datos_tree.agregar_dato(d, 1);
      store.put(device_mac(n), device);
    }
  }

  std::unique_ptr<TarnelApp> make_app(const std::string& modo) {
    TarnelAppOptions options;
    options.carpeta_datos = datos();
    options.enumerator = [] { return std::optional<std::vector<PortInfo>>(std::vector<PortInfo>{}); };
    options.clock = std::make_shared<test::ManualClock>();
    options.tray_available = [] { return true; };
    auto app = std::make_unique<TarnelApp>(modo, std::move(options));
    // The first idle moment shows the window and starts the tray.
    for (int turn = 0; turn < 10; ++turn) {
      QCoreApplication::processEvents();
    }
    return app;
  }

  std::filesystem::path datos() const { return dir / "datos"; }

  test::TempDir dir;
  test::ScopedEnv appdata{"APPDATA", (dir / "appdata").string()};
  test::ScopedEnv home{"HOME", dir.path().string()};
  test::ScopedEnv extra_ports{"TARNEL_PUERTOS_EXTRA", std::nullopt};
};

// Which of the window's menus this is, by what it belongs to.
std::string menu_name(TarnelApp& app, const QMenu* menu) {
  MainWindow& window = *app.root;
  if (menu == &window.actions().more_menu()) {
    return "Más";
  }
  if (app.tray() != nullptr && menu == &app.tray()->menu()) {
    return "bandeja";
  }
  if (menu == window.header().device_tabs().overflow_menu()) {
    return "pestañas";
  }
  if (window.diagnostics() != nullptr) {
    if (menu == &window.diagnostics()->log_view().context_menu()) {
      return "registro";
    }
    if (menu == &window.diagnostics()->chart().context_menu()) {
      return "gráfica";
    }
  }
  if (window.chart_dialog() != nullptr && menu == &window.chart_dialog()->chart().context_menu()) {
    return "gráfica";
  }
  return "desconocido (" + menu->objectName().toStdString() + ")";
}

// What an entry must do, checked once it was triggered.
struct Expected {
  std::string menu;
  std::string entry;
  // The title of the modal dialog it opens (closed again unanswered); empty: none.
  std::string modal_title;
  // Its other effect, or a closer look at the dialog it opened.
  std::function<bool(TarnelApp&, const std::optional<ModalSeen>&)> effect;
  bool debug_only = false;
  // "Salir": triggered last, once per case.
  bool closes = false;
  // The dialog's title goes on with the selected device's name.
  bool names_device = false;
};

std::string selected_name(TarnelApp& app) {
  const auto device = app.root->selected_device();
  return device ? device->configuracion.get_nombre() : std::string();
}

std::vector<Expected> expected_entries() {
  const auto chart_shown = [](TarnelApp& app, const std::optional<ModalSeen>&) {
    const ChartDialog* dialog = app.root->chart_dialog();
    return dialog != nullptr && dialog->isVisible() && dialog->windowTitle().toStdString() == "Gráfica · " + selected_name(app);
  };
  const auto information = [](TarnelApp&, const std::optional<ModalSeen>& seen) {
    return seen && seen->text.startsWith(QStringLiteral("Versión Tarnel 2.3.1\nModo: "));
  };
  const auto shown_again = [](TarnelApp& app, const std::optional<ModalSeen>&) { return app.root->isVisible(); };
  // The line written before is gone (a service may log another meanwhile).
  const auto log_cleared = [](TarnelApp& app, const std::optional<ModalSeen>&) {
    return !app.root->diagnostics()->log_view().toPlainText().contains(QStringLiteral("línea escrita antes"));
  };
  const auto copied = [](TarnelApp&, const std::optional<ModalSeen>&) {
    const bool there = !QGuiApplication::clipboard()->image().isNull();
    QGuiApplication::clipboard()->clear();
    return there;
  };
  std::vector<Expected> rows = {
      {"Más", "Ver gráfica", "", chart_shown},
      {"Más", "Excursiones", "Excursiones · ", {}, false, false, true},
      {"Más", "Informe PDF…", "Informe PDF", {}},
      {"Más", "Firmar informe…", "Firmar informe: elija el PDF", {}},
      {"Más", "Renombrar", "Nombre", {}},
      {"Más", "Borrar memoria", "Borrar memoria", {}},
      {"Más", "Asignar MAC", "Asignar MAC", {}, true},
      {"Más", "Eliminar dispositivo", "Eliminar dispositivo", {}},
      {"Más", "Configurar Telegram", "Configurar bot de Telegram", {}},
      {"Más", "Configurar MQTT", "Configurar MQTT", {}},
      {"Más", "Configurar correo", "Configurar correo", {}},
      {"Más", "Registro de auditoría", "Registro de auditoría", {}},
      {"Más", "Información", "TARNEL", information},
      {"Más", "Salir", "", {}, false, true},
      {"bandeja", "Abrir Tarnel", "", shown_again},
      {"bandeja", "Salir", "", {}, false, true},
      {"registro", "Limpiar log", "", log_cleared, true},
      {"gráfica", "Guardar imagen…", "Guardar imagen", {}},
      {"gráfica", "Copiar imagen", "", copied},
  };
  // The overflow menu lists the devices without a tab; each entry selects its device.
  // The tray lists every device; each opens the window on it.
  for (const std::string& name : kNames) {
    rows.push_back({"pestañas", name, "",
                    [name](TarnelApp& app, const std::optional<ModalSeen>&) { return selected_name(app) == name; }});
    rows.push_back({"bandeja", name, "", [name](TarnelApp& app, const std::optional<ModalSeen>&) {
                      return app.root->isVisible() && selected_name(app) == name;
                    }});
  }
  // On by default; switched off, and kept so in the window state file.
  rows.push_back({"bandeja", "Avisos en el escritorio", "", [](TarnelApp& app, const std::optional<ModalSeen>&) {
                    return !app.tray()->desktop_notices() &&
                           WindowStateFile(app.window_state_path).read_flag(CLAVE_AVISOS_ESCRITORIO) == false;
                  }});
  return rows;
}

// Each menu once, including the ones an entry brings into being (the chart's).
std::vector<QMenu*> live_menus(const std::set<const QMenu*>& done) {
  std::vector<QMenu*> menus;
  for (QWidget* widget : QApplication::allWidgets()) {
    auto* menu = qobject_cast<QMenu*>(widget);
    if (menu != nullptr && !done.contains(menu) && !menu->actions().isEmpty()) {
      menus.push_back(menu);
    }
  }
  return menus;
}

TEST_P(WindowMenusTest, EveryEntryDoesWhatItNames) {
  const std::string modo = std::get<0>(GetParam());
  const std::string closing_menu = std::get<1>(GetParam());
  const bool debug = modo == "debug";
  auto app = make_app(modo);
  ASSERT_NE(app->tray(), nullptr);
  ASSERT_NE(app->root->header().device_tabs().overflow_menu(), nullptr) << "the fixture needs hidden tabs";
  const std::vector<Expected> table = expected_entries();

  std::set<std::pair<std::string, std::string>> seen_entries;
  QAction* quit = nullptr;
  std::set<const QMenu*> done;
  for (auto menus = live_menus(done); !menus.empty(); menus = live_menus(done)) {
    for (QMenu* menu : menus) {
      done.insert(menu);
      const std::string name = menu_name(*app, menu);
      // By text: an entry may rebuild its own menu (the overflow's does).
      QStringList texts;
      for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
          texts.push_back(action->text());
        }
      }
      for (const QString& text : texts) {
        const auto actions = menu->actions();
        const auto found = std::find_if(actions.begin(), actions.end(), [&](QAction* a) { return a->text() == text; });
        if (found == actions.end()) {
          continue;  // went with the rebuild: the overflow no longer hides that device
        }
        QAction* const action = *found;
        const std::string entry = text.toStdString();
        seen_entries.insert({name, entry});
        const auto row = std::find_if(table.begin(), table.end(), [&](const Expected& e) {
          return e.menu == name && e.entry == entry;
        });
        if (row == table.end()) {
          ADD_FAILURE() << "menu \"" << name << "\" has the entry \"" << entry
                        << "\", which this test's table does not name: add what it must do";
          continue;
        }
        EXPECT_TRUE(!row->debug_only || debug) << name << " > " << entry << " is for debug mode only";
        if (row->closes) {
          if (name == closing_menu) {
            quit = action;
          }
          continue;
        }
        if (name == "Más") {
          // The device entries are enabled as the button pops the menu up.
          app->root->actions().show_more_menu(true);
          menu->hide();
        }
        if (name == "bandeja") {
          app->root->hide();
        }
        if (name == "registro") {
          app->root->log("línea escrita antes");
        }
        EXPECT_TRUE(action->isEnabled()) << name << " > " << entry;
        const auto modal = trigger_catching_modal(*action);
        if (row->modal_title.empty()) {
          EXPECT_FALSE(modal) << name << " > " << entry << " opened \"" << modal->title.toStdString() << "\"";
        } else if (!modal) {
          ADD_FAILURE() << name << " > " << entry << " opened no dialog";
        } else {
          EXPECT_EQ(modal->title.toStdString(), row->modal_title + (row->names_device ? selected_name(*app) : ""))
              << name << " > " << entry;
        }
        if (row->effect) {
          EXPECT_TRUE(row->effect(*app, modal)) << name << " > " << entry << " did not do what it names";
        }
      }
    }
  }

  // Every entry the table expects in this mode is there (the overflow lists only the hidden devices).
  for (const Expected& row : table) {
    if (row.menu != "pestañas" && (!row.debug_only || debug)) {
      EXPECT_TRUE(seen_entries.contains({row.menu, row.entry})) << "no entry " << row.menu << " > " << row.entry;
    }
  }

  ASSERT_NE(quit, nullptr) << closing_menu << " > Salir";
  quit->trigger();
  for (int turn = 0; turn < 1000 && !app->finished(); ++turn) {
    QCoreApplication::processEvents();
  }
  EXPECT_TRUE(app->finished());
  EXPECT_EQ(test::log_file_texts(datos() / "tarnel.log").back(), "Tarnel cerrado correctamente");
}

INSTANTIATE_TEST_SUITE_P(Modes, WindowMenusTest,
                         ::testing::Combine(::testing::Values("usuario", "debug"),
                                            ::testing::Values("Más", "bandeja")),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)) +
                                  (std::string(std::get<1>(info.param)) == "Más" ? "_mas" : "_bandeja");
                         });

}  // namespace
}  // namespace tarnel

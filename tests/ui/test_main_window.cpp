// The main window over a real store: modes, tabs, the device panel, the
// readings table, the log, the sync progress line and the callbacks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImageReader>
#include <QMouseEvent>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocumentFragment>

#include "support/muestras.h"
#include "foundations/folders.h"
#include "foundations/readings.h"
#include "foundations/time_texts.h"
#include "reports/muestras_prueba.h"
#include "ui/dialog_placement.h"
#include "ui/palette.h"
#include "ui/style_names.h"
#include "ui_support.h"

namespace tarnel {
namespace {

using test::mac_n;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The helpers turn tabs, menus and labels into plain strings, so a failed comparison prints what
// the user would read. Tests change the store, the sync state or the clock and then call a refresh
// or a selection on the window, which is when it reads them again.
class MainWindowTest : public test::WindowTest {
 protected:
  // Gives the captions as the buttons hold them: long names already shortened and "&" doubled.
  static std::vector<std::string> tab_texts(MainWindow& window) {
    std::vector<std::string> out;
    for (const auto& button : window.header().device_tabs().buttons()) {
      out.push_back(button->text().toStdString());
    }
    return out;
  }
  // Without an overflow menu the list is empty, which stands for every device having its own tab.
  static std::vector<std::string> overflow_entries(MainWindow& window) {
    std::vector<std::string> out;
    if (QMenu* menu = window.header().device_tabs().overflow_menu()) {
      for (const QAction* action : menu->actions()) {
        out.push_back(action->text().toStdString());
      }
    }
    return out;
  }
  // Separators are kept as "---", so the tests check the grouping of the entries as well as their
  // order.
  static std::vector<std::string> menu_entries(MainWindow& window) {
    std::vector<std::string> out;
    for (const QAction* action : window.actions().more_menu().actions()) {
      out.push_back(action->isSeparator() ? "---" : action->text().toStdString());
    }
    return out;
  }
  static std::string text(const QLabel& label) { return label.text().toStdString(); }

  // Runs the edit while holding the store's lock. The lock goes when the method returns, so the
  // window is refreshed afterwards without the test still holding it.
  void change(const MapaStore::DispositivoPtr& device, const std::function<void(Dispositivo&)>& edit) {
    const auto lock = store.bloquear();
    edit(*device);
  }
};

struct ModeCase {
  bool debug;
  QSize size;
  QSize minimum;
};

// GoogleTest finds this by its name and argument type and uses it to print the parameter; without
// it a failure would show the raw bytes of the struct.
void PrintTo(const ModeCase& c, std::ostream* out) { *out << (c.debug ? "debug" : "usuario"); }

class ModeTest : public MainWindowTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeTest, SizesAndDiagnosticsFollowTheMode) {
  auto window = make_window(GetParam().debug);
  EXPECT_EQ(window->size(), GetParam().size);
  EXPECT_EQ(window->minimumSize(), GetParam().minimum);
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("TARNEL"));
  // These three checks follow the same flag. findChild searches the whole widget tree, so a
  // notebook or log that was created and merely hidden would also fail in usuario mode.
  EXPECT_EQ(window->diagnostics() != nullptr, GetParam().debug);
  EXPECT_EQ(window->findChild<QTabWidget*>() != nullptr, GetParam().debug);
  EXPECT_EQ(window->findChild<QPlainTextEdit*>() != nullptr, GetParam().debug);
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeTest,
                         ::testing::Values(ModeCase{false, {600, 480}, {580, 455}},
                                           ModeCase{true, {1100, 720}, {900, 540}}));

TEST_F(MainWindowTest, DiagnosticsNotebookOpensOnTheReadingsTab) {
  auto window = make_window(true);
  DiagnosticsNotebook& notebook = *window->diagnostics();
  ASSERT_EQ(notebook.count(), 3);
  EXPECT_EQ(notebook.tabText(0), QStringLiteral("Lecturas"));
  EXPECT_EQ(notebook.tabText(1), QStringLiteral("Log"));
  EXPECT_EQ(notebook.tabText(2), QStringLiteral("Gráfica"));
  EXPECT_EQ(notebook.currentIndex(), 0);
  EXPECT_EQ(notebook.height(), 245);
  const QHeaderView* heading = notebook.readings_view().horizontalHeader();
  std::vector<int> widths;
  // Reads as many sections as the model declares columns, so a new column makes the list longer
  // than the five expected widths and fails here. The widths add up to 1050, inside the 1100
  // pixels of the debug window.
  for (int c = 0; c < ReadingsTableModel::COLUMNS; ++c) {
    widths.push_back(heading->sectionSize(c));
  }
  EXPECT_THAT(widths, ElementsAre(190, 520, 110, 90, 140));
  EXPECT_EQ(notebook.readings_view().verticalHeader()->defaultSectionSize(), 28);
}

// The two lists differ in one entry: debug adds "Asignar MAC" at the end of the group that holds
// "Renombrar" and "Borrar memoria". A new entry has to be added to both lists.
TEST_F(MainWindowTest, MoreMenuEntriesByMode) {
  auto user = make_window(false);
  EXPECT_THAT(menu_entries(*user),
              ElementsAre("Ver gráfica", "Excursiones", "Informe PDF…", "Firmar informe…", "---", "Renombrar",
                          "Borrar memoria", "---",
                          "Eliminar dispositivo", "---",
                          "Configurar Telegram", "Configurar MQTT", "Configurar correo", "Registro de auditoría", "Información",
                          "---", "Salir"));
  auto debug = make_window(true);
  EXPECT_THAT(menu_entries(*debug),
              ElementsAre("Ver gráfica", "Excursiones", "Informe PDF…", "Firmar informe…", "---", "Renombrar",
                          "Borrar memoria", "Asignar MAC", "---",
                          "Eliminar dispositivo", "---", "Configurar Telegram", "Configurar MQTT", "Configurar correo",
                          "Registro de auditoría", "Información", "---", "Salir"));
}

// These are the contents built by the constructor. They differ from the state with no device after
// a refresh, where the health line reads "Esperando registrador" and its level is muted.
TEST_F(MainWindowTest, StartingContentsBeforeTheFirstRefresh) {
  auto window = make_window(false);
  const IdentityBlock& id = window->identity();
  EXPECT_EQ(text(id.name()), "Sin equipo");
  EXPECT_EQ(text(id.type()), "Pulsa el botón del registrador\npara vincularlo");
  EXPECT_EQ(text(id.health()), "Sin conexión");
  EXPECT_EQ(id.health_level(), HealthLevel::ok);
  EXPECT_EQ(text(id.last_sync()), "—");
  EXPECT_EQ(text(id.high_threshold().value()), "—");
  EXPECT_EQ(text(window->metrics().temperature_panel().value()), "—");
  EXPECT_EQ(text(window->header().receiver_label()), "Desconectado");
  EXPECT_EQ(window->header().receiver_dot().colour(), palette::to_qcolor(palette::RED));
  // An idle bar stands at 0 of 1. In Qt a progress bar whose minimum and maximum are both 0 shows
  // a busy animation instead of an empty bar.
  EXPECT_EQ(window->sync_progress().bar().maximum(), 1);
  EXPECT_EQ(window->sync_progress().bar().value(), 0);
}

TEST_F(MainWindowTest, BrandImageComesFromTheResourceFolder) {
  auto window = make_window(false);
  // ASSERT and not EXPECT, because the next check dereferences the image.
  ASSERT_NE(window->header().brand_image(), nullptr) << "resources/ not copied beside the test program";
  EXPECT_EQ(window->header().brand_image()->pixmap().height(), 42);
  // Reads the icon through Qt itself: the count shows that the four sizes are in the file, and
  // read() that the first one can be decoded.
  QImageReader icon(QString::fromStdString(path_text(resource_path("Logo Tarnel - Para Ico Instalador.ico"))));
  EXPECT_EQ(icon.imageCount(), 4);
  EXPECT_FALSE(icon.read().isNull());
}

TEST_F(MainWindowTest, WithoutABrandImageTheBrandGroupDrags) {
  // Built directly instead of through make_window, to pass no brand image path and empty
  // callbacks.
  MainWindow window(false, store, sync, {}, std::nullopt);
  EXPECT_EQ(window.header().brand_image(), nullptr);
  const auto handles = window.header().drag_handles();
  EXPECT_EQ(handles.size(), 3U);  // header, brand group, title
}

TEST_F(MainWindowTest, NoDeviceShowsTheWaitingPanelWithActionsDisabled) {
  auto window = make_window(true);
  window->refresh_devices();
  const IdentityBlock& id = window->identity();
  EXPECT_FALSE(window->selected_mac());
  EXPECT_THAT(tab_texts(*window), IsEmpty());
  EXPECT_EQ(window->header().device_tabs().overflow_button(), nullptr);
  EXPECT_EQ(text(id.name()), "Sin equipo");
  // No receiver yet: no logger can pair.
  EXPECT_EQ(text(id.type()), "Conecta el receptor USB");
  EXPECT_EQ(text(id.health()), "Esperando registrador");
  EXPECT_EQ(id.health_level(), HealthLevel::muted);
  // The hint follows the receiver both ways through refresh_receiver alone, with no new refresh of
  // the devices in between.
  window->refresh_receiver(true);
  EXPECT_EQ(text(id.type()), "Pulsa el botón del registrador\npara vincularlo");
  window->refresh_receiver(false);
  EXPECT_EQ(text(id.type()), "Conecta el receptor USB");
  EXPECT_FALSE(id.battery().level());
  // With no device, these five values show a dash. An empty string or "Pendiente" belongs to a
  // device that exists but has no data yet.
  for (const QLabel* label :
       {&id.last_sync(), &id.high_threshold().value(), &id.low_threshold().value(),
        &window->metrics().temperature_panel().value(), &window->metrics().humidity_panel().value()}) {
    EXPECT_EQ(text(*label), "—");
  }
  // The humidity panel stays in place while there is no device; it goes just when the selected one
  // measures temperature alone.
  EXPECT_TRUE(window->metrics().shows_humidity());
  EXPECT_FALSE(window->actions().excel_button().isEnabled());
  EXPECT_FALSE(window->actions().alarms_button().isEnabled());
}

TEST_F(MainWindowTest, ThreeDevicesGetThreeTabsAndTheFirstIsSelected) {
  add_device(1, "Sala");
  add_device(2, "Cocina");
  // The spaces at both ends are dropped and the middle is cut: the first 6 characters, an ellipsis
  // and the last 5 make 12. Keeping the end leaves the number that tells similar names apart.
  add_device(3, "  Cámara frigorífica 2  ");
  auto window = make_window(false);
  window->refresh_devices();
  EXPECT_THAT(tab_texts(*window), ElementsAre("Sala", "Cocina", "Cámara…ica 2"));
  EXPECT_EQ(window->header().device_tabs().overflow_button(), nullptr);
  // Nothing was selected before, so the refresh itself chose the first device.
  ASSERT_TRUE(window->selected_mac());
  EXPECT_EQ(window->selected_mac()->to_long(), mac_n(1).to_long());
  const auto& buttons = window->header().device_tabs().buttons();
  EXPECT_EQ(buttons[0]->objectName(), QLatin1String(style_names::DEVICE_TAB_SELECTED));
  EXPECT_EQ(buttons[1]->objectName(), QLatin1String(style_names::DEVICE_TAB));
}

// Up to three devices have a tab each. From four on there are two tabs and a button: the first
// device, then the selected one, with the others in the menu in store order.
TEST_F(MainWindowTest, FourDevicesWithTheFourthSelected) {
  for (std::uint8_t n = 1; n <= 4; ++n) {
    add_device(n, "Equipo " + std::to_string(n));
  }
  auto window = make_window(false);
  // No refresh comes before this call, so selecting a device must read the store and build the
  // tabs by itself.
  window->select_device(mac_n(4));
  EXPECT_THAT(tab_texts(*window), ElementsAre("Equipo 1", "Equipo 4"));
  ASSERT_NE(window->header().device_tabs().overflow_button(), nullptr);
  EXPECT_EQ(window->header().device_tabs().overflow_button()->text(), QStringLiteral("Más (2) \u25BE"));
  EXPECT_THAT(overflow_entries(*window), ElementsAre("Equipo 2", "Equipo 3"));
  EXPECT_EQ(window->header().device_tabs().buttons()[1]->objectName(), QLatin1String(style_names::DEVICE_TAB_SELECTED));
}

// The selected device is already among the first two, so the second tab is simply the next in
// order. The menu has room for whole names, so "Cámara frigorífica 2" is not shortened there as it
// would be on a tab.
TEST_F(MainWindowTest, FiveDevicesWithTheSecondSelectedHideThreeUncut) {
  add_device(1, "Uno");
  add_device(2, "Dos");
  add_device(3, "Cámara frigorífica 2");
  add_device(4, "Cuatro");
  add_device(5, "Cinco");
  auto window = make_window(false);
  window->select_device(mac_n(2));
  EXPECT_THAT(tab_texts(*window), ElementsAre("Uno", "Dos"));
  EXPECT_EQ(window->header().device_tabs().overflow_button()->text(), QStringLiteral("Más (3) \u25BE"));
  EXPECT_THAT(overflow_entries(*window), ElementsAre("Cámara frigorífica 2", "Cuatro", "Cinco"));
}

TEST_F(MainWindowTest, ClickingATabOrAHiddenEntrySelectsThatDevice) {
  for (std::uint8_t n = 1; n <= 5; ++n) {
    add_device(n, "Equipo " + std::to_string(n));
  }
  auto window = make_window(true);
  window->refresh_devices();
  window->header().device_tabs().buttons()[1]->click();
  // Lets any work the click queued run before the tabs are read again.
  QCoreApplication::processEvents();
  EXPECT_EQ(window->selected_mac()->to_long(), mac_n(2).to_long());
  EXPECT_EQ(text(window->identity().name()), "Equipo 2");

  // With device 2 selected the hidden ones are 3, 4 and 5, so entry 1 is "Equipo 4". Selecting it
  // moves "Equipo 2" into the menu, since the second tab goes to the selected device.
  window->header().device_tabs().overflow_menu()->actions()[1]->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(window->selected_mac()->to_long(), mac_n(4).to_long());
  EXPECT_THAT(tab_texts(*window), ElementsAre("Equipo 1", "Equipo 4"));
}

TEST_F(MainWindowTest, TheHiddenDevicesMenuStaysOpenAcrossRefreshesWithCurrentEntries) {
  std::vector<MapaStore::DispositivoPtr> devices;
  for (std::uint8_t n = 1; n <= 4; ++n) {
    devices.push_back(add_device(n, "Equipo " + std::to_string(n)));
  }
  auto window = make_window(false);
  window->resize(900, window->height());  // room for both tabs
  window->show();
  window->refresh_devices();
  // Keeps the menu's address: further down the test checks that the same object is still in use,
  // not an equal one built again.
  QMenu* const menu = window->header().device_tabs().overflow_menu();
  ASSERT_NE(menu, nullptr);
  // The click returns with the menu open, so the menu must not run an event loop of its own;
  // otherwise the test would stop here.
  window->header().device_tabs().overflow_button()->click();
  ASSERT_TRUE(menu->isVisible());
  const QPushButton* const first_tab = window->header().device_tabs().buttons()[0];

  window->refresh_devices();  // what the queue pump does every second during a download
  QCoreApplication::processEvents();
  EXPECT_TRUE(menu->isVisible());
  // Nothing changed in the store, so the refresh must keep the existing buttons. Building them
  // again would take away a button the user may be pressing.
  EXPECT_EQ(window->header().device_tabs().buttons()[0], first_tab);

  // A hidden device renamed meanwhile: the open menu shows its new name.
  change(devices[3], [](Dispositivo& d) { d.configuracion.set_nombre("Congelador"); });
  window->refresh_devices();
  QCoreApplication::processEvents();
  EXPECT_TRUE(menu->isVisible());
  EXPECT_EQ(window->header().device_tabs().overflow_menu(), menu);
  EXPECT_THAT(overflow_entries(*window), ElementsAre("Equipo 3", "Congelador"));

  // The entry still selects its device.
  menu->actions()[1]->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(window->selected_mac()->to_long(), mac_n(4).to_long());
  EXPECT_THAT(tab_texts(*window), ElementsAre("Equipo 1", "Congelador"));
}

// Five long names in the compact window: whatever the receiver label and the
// window's width, the overflow button lies whole inside the tabs area, and
// every device is either a tab or an entry of its menu.
struct CompactCase {
  std::string label;
  bool connected;
  int width;
};

void PrintTo(const CompactCase& c, std::ostream* out) { *out << c.label; }

class CompactHeaderTest : public MainWindowTest, public ::testing::WithParamInterface<CompactCase> {};

TEST_P(CompactHeaderTest, TheOverflowButtonIsNeverClipped) {
  for (std::uint8_t n = 1; n <= 5; ++n) {
    add_device(n, "Cámara fría " + std::to_string(n));  // 13 characters: the shortest tab reads "Cámara…ría 1"
  }
  auto window = make_window(false);
  window->resize(GetParam().width, window->height());
  // The disconnected label, "Desconectado", is longer than "Conectado" and leaves less room for
  // the tabs, so both states are tried at the compact width.
  window->refresh_receiver(GetParam().connected);
  window->show();
  window->refresh_devices();
  QCoreApplication::processEvents();

  DeviceTabs& tabs = window->header().device_tabs();
  QPushButton* const button = tabs.overflow_button();
  ASSERT_NE(button, nullptr);
  const QRect area = tabs.rect();
  // Brings the button's rectangle into the coordinates of the tabs area, where it can be compared
  // with area whatever widgets lie between them.
  const QRect whole(button->mapTo(&tabs, QPoint(0, 0)), button->size());
  EXPECT_TRUE(area.contains(whole)) << "button " << whole.x() << "+" << whole.width() << " in " << area.width();
  // Being inside the area is not enough: a button squeezed below its size hint would fit and still
  // cut its caption.
  EXPECT_GE(button->width(), button->sizeHint().width());
  // Tabs must lie whole inside the area and leave the button uncovered. With no tab left the loop
  // checks nothing, which is accepted in a narrow header.
  for (const QPushButton* tab : tabs.buttons()) {
    const QRect tab_rect(tab->mapTo(&tabs, QPoint(0, 0)), tab->size());
    EXPECT_TRUE(area.contains(tab_rect));
    EXPECT_FALSE(tab_rect.intersects(whole));
  }
  const std::size_t hidden = overflow_entries(*window).size();
  // Tabs and entries add up to the five devices, so none is lost when a tab gives way. The number
  // in the caption has to follow the real count of hidden ones, which can be above three here.
  EXPECT_EQ(tabs.buttons().size() + hidden, 5U);
  EXPECT_EQ(button->text(), QStringLiteral("Más (%1) \u25BE").arg(hidden));
  // The receiver's controls stay beside the area, not under it.
  const QRect label(window->header().receiver_label().mapTo(&window->header(), QPoint(0, 0)),
                    window->header().receiver_label().size());
  EXPECT_LE(tabs.mapTo(&window->header(), QPoint(tabs.width(), 0)).x(), label.left());

  // The selected device keeps its tab while there is room for one.
  const std::vector<QPushButton*> shown = tabs.buttons();
  if (!shown.empty()) {
    // Exactly one of the remaining tabs carries the selected style, so when a single tab fits it
    // must be the selected device's.
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [](const QPushButton* tab) {
                              return tab->objectName() == QLatin1String(style_names::DEVICE_TAB_SELECTED);
                            }),
              1);
  }

}

INSTANTIATE_TEST_SUITE_P(Headers, CompactHeaderTest,
                         ::testing::Values(CompactCase{"disconnected", false, 600},
                                           CompactCase{"connected", true, 600},
                                           CompactCase{"narrowest_disconnected", false, 580},
                                           CompactCase{"wide", true, 900}),
                         [](const auto& info) { return info.param.label; });

TEST_F(MainWindowTest, TabsComeBackWhenTheHeaderWidens) {
  for (std::uint8_t n = 1; n <= 5; ++n) {
    add_device(n, "Cámara fría " + std::to_string(n));
  }
  auto window = make_window(false);
  window->show();
  window->refresh_devices();
  // No refresh follows the resize, so the header has to lay out its tabs again by itself. Even at
  // 1400 pixels five devices give two tabs: the extra width goes to whole names, not to more tabs.
  window->resize(1400, window->height());
  QCoreApplication::processEvents();
  // With room to spare, whole names.
  EXPECT_THAT(tab_texts(*window), ElementsAre("Cámara fría 1", "Cámara fría 2"));
  EXPECT_EQ(window->header().device_tabs().overflow_button()->text(), QStringLiteral("Más (3) \u25BE"));
}

// A device name is free text, so the label must be set to plain text. Left on automatic, a QLabel
// would take this name for markup and show "R&D" in bold without the tags.
TEST_F(MainWindowTest, NamesAreShownAsTyped) {
  add_device(1, "<b>R&D</b>");
  auto window = make_window(false);
  window->refresh_devices();
  EXPECT_EQ(window->identity().name().textFormat(), Qt::PlainText);
  EXPECT_EQ(text(window->identity().name()), "<b>R&D</b>");
  // "&&" is how a button shows one "&" instead of underlining the next letter.
  EXPECT_EQ(window->header().device_tabs().buttons()[0]->text(), QStringLiteral("<b>R&&D</b>"));
}

TEST_F(MainWindowTest, TheSelectionFallsBackWhenItsDeviceGoes) {
  add_device(1, "Sala");
  add_device(2, "Cocina");
  auto window = make_window(false);
  window->select_device(mac_n(2));
  // Removing a device from the store does not tell the window; the next refresh finds the
  // selection gone and takes the first device left, or none when the store is empty.
  store.remove(mac_n(2));
  window->refresh_devices();
  EXPECT_EQ(window->selected_mac()->to_long(), mac_n(1).to_long());
  EXPECT_EQ(text(window->identity().name()), "Sala");
  store.remove(mac_n(1));
  window->refresh_devices();
  EXPECT_FALSE(window->selected_mac());
  EXPECT_EQ(text(window->identity().name()), "Sin equipo");
}

TEST_F(MainWindowTest, PanelShowsTheSelectedDevice) {
  auto device = add_device(1, "Sala", TIPO_DISPOSITIVO_TEMP_HUM);
  change(device, [](Dispositivo& d) {
    d.configuracion.lectura_bat = 190;
    d.ultima_sincro = "04/03/2025 09:15";
    // The text is stored with its degree sign damaged: the two UTF-8 bytes of "º" read as two
    // separate characters. The panel must show it repaired, as "21.5ºC".
    d.ultima_temp = "21.5ÂºC";
    d.ultima_humedad = "45.5%";
  });
  // Five minutes after that synchronisation, with the receiver there.
  now = parse_local_time("04/03/2025 09:20", "%d/%m/%Y %H:%M").value();
  auto window = make_window(false);
  window->refresh_receiver(true);
  window->refresh_devices();
  const IdentityBlock& id = window->identity();
  EXPECT_EQ(text(id.name()), "Sala");
  EXPECT_EQ(text(id.type()), "Temp-Hum");
  EXPECT_EQ(text(id.health()), "Disponible");
  EXPECT_EQ(id.health_level(), HealthLevel::ok);
  EXPECT_EQ(id.battery().level(), 2);
  // The stored text has a space between date and time; the panel breaks the line there.
  EXPECT_EQ(text(id.last_sync()), "04/03/2025\n09:15");
  EXPECT_EQ(text(window->metrics().temperature_panel().value()), "21.5ºC");
  EXPECT_EQ(text(window->metrics().humidity_panel().value()), "45.5%");
  EXPECT_TRUE(window->metrics().shows_humidity());
  EXPECT_TRUE(window->actions().excel_button().isEnabled());
  EXPECT_TRUE(window->actions().alarms_button().isEnabled());
}

// A device that exists but has sent nothing says so differently from no device at all: "Pendiente"
// and an empty humidity, not a dash. Without a name the MAC in decimal takes its place.
TEST_F(MainWindowTest, EmptyTextsShowPendienteAndAnEmptyHumidity) {
  add_device(1, std::nullopt, TIPO_DISPOSITIVO_TEMP_HUM);
  auto window = make_window(false);
  window->refresh_devices();
  EXPECT_EQ(text(window->identity().last_sync()), "Pendiente");
  EXPECT_EQ(text(window->metrics().humidity_panel().value()), "");
  EXPECT_EQ(text(window->identity().name()), mac_n(1).to_decimal_string());
}

// Raw values are in steps of 1/128 of a degree: 3840 / 128 = 30.0, 3264 / 128 = 25.5 and -2560 /
// 128 = -20.0.
struct ThresholdCase {
  std::int64_t raw;
  const char* text;
};

void PrintTo(const ThresholdCase& c, std::ostream* out) { *out << c.raw; }

class ThresholdTest : public MainWindowTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(ThresholdTest, OneDecimalWithAFullStopWhateverTheLocale) {
  auto device = add_device(1, "Sala");
  change(device, [](Dispositivo& d) {
    // The same raw value goes into both thresholds, so the two blocks must write it in the same
    // way.
    d.configuracion.umbral_alarma_temp_alta = GetParam().raw;
    d.configuracion.umbral_alarma_temp_baja = GetParam().raw;
  });
  auto window = make_window(false);
  window->refresh_devices();
  EXPECT_EQ(text(window->identity().high_threshold().value()), GetParam().text);
  EXPECT_EQ(text(window->identity().low_threshold().value()), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Raw, ThresholdTest,
                         ::testing::Values(ThresholdCase{3840, "30.0 °C"}, ThresholdCase{0, "0.0 °C"},
                                           ThresholdCase{-2560, "-20.0 °C"}, ThresholdCase{3264, "25.5 °C"}));

// The raw values sit at the widest texts: -32768 / 128 = -256.0 is the lowest a signed 16-bit
// number gives, -12787 / 128 is about -99.898 and rounds to -99.9, and 32751 / 128 is about
// 255.867 and rounds to 255.9.
struct WideThresholdCase {
  std::int64_t raw;
  const char* text;
  bool debug;
};

void PrintTo(const WideThresholdCase& c, std::ostream* out) { *out << c.raw << (c.debug ? " debug" : " usuario"); }

class WideThresholdTest : public MainWindowTest, public ::testing::WithParamInterface<WideThresholdCase> {};

// Every threshold the record can hold shows whole inside its 84-pixel box:
// the text's ink lies inside the value label, and the label inside the box.
TEST_P(WideThresholdTest, FitsWholeInItsBox) {
  auto device = add_device(1, "Sala");
  change(device, [](Dispositivo& d) {
    d.configuracion.umbral_alarma_temp_alta = GetParam().raw;
    // A zero in the other threshold gives a short text beside the long one, so the test can see
    // that shrinking one value leaves the other alone.
    d.configuracion.umbral_alarma_temp_baja = 0;
  });
  auto window = make_window(GetParam().debug);
  // The window is shown and its events run before measuring, because the layout gives the labels
  // their final sizes then.
  window->show();
  window->refresh_devices();
  QCoreApplication::processEvents();
  const ThresholdBlock& block = window->identity().high_threshold();
  const QLabel& value = block.value();
  EXPECT_EQ(text(value), GetParam().text);
  EXPECT_EQ(block.box().width(), 84);
  // Measures the drawn characters with the font the label has now, which may already be smaller
  // than the style's 14 points.
  const QRect ink = QFontMetrics(value.font()).boundingRect(value.text());
  EXPECT_LE(ink.width(), value.contentsRect().width()) << value.font().pointSize() << " pt";
  // The label's position inside the box, so that a label wider than its box, or pushed out of it,
  // fails even when the text fits the label.
  const QRect in_box(value.mapTo(&block.box(), QPoint(0, 0)), value.size());
  EXPECT_TRUE(block.box().contentsRect().contains(in_box));
  // Short values keep the style's size.
  const QLabel& low = window->identity().low_threshold().value();
  EXPECT_EQ(low.font().pointSize(), 14);
  EXPECT_LE(value.font().pointSize(), 14);
}

INSTANTIATE_TEST_SUITE_P(Extremes, WideThresholdTest,
                         ::testing::Values(WideThresholdCase{-32768, "-256.0 °C", false},
                                           WideThresholdCase{-12800, "-100.0 °C", false},
                                           WideThresholdCase{-12787, "-99.9 °C", false},
                                           WideThresholdCase{32751, "255.9 °C", false},
                                           WideThresholdCase{-32768, "-256.0 °C", true},
                                           WideThresholdCase{-12800, "-100.0 °C", true},
                                           WideThresholdCase{-2560, "-20.0 °C", true}));

// The size must be worked out again for each text. If a value started from the font left by the
// previous one, a long threshold would leave the later ones small for good.
TEST_F(MainWindowTest, AShortValueAfterALongOneGetsItsSizeBack) {
  auto device = add_device(1, "Sala");
  change(device, [](Dispositivo& d) { d.configuracion.umbral_alarma_temp_alta = -32768; });
  auto window = make_window(false);
  window->show();
  window->refresh_devices();
  EXPECT_LT(window->identity().high_threshold().value().font().pointSize(), 14);
  change(device, [](Dispositivo& d) { d.configuracion.umbral_alarma_temp_alta = 3840; });
  window->refresh_devices();
  EXPECT_EQ(window->identity().high_threshold().value().font().pointSize(), 14);
}

TEST_F(MainWindowTest, TemperatureOnlyDeviceHidesTheHumidityPanel) {
  add_device(1, "Nevera", TIPO_DISPOSITIVO_TEMPERATURA);
  add_device(2, "Sala", TIPO_DISPOSITIVO_TEMP_HUM);
  auto window = make_window(false);
  window->show();
  window->refresh_devices();
  QCoreApplication::processEvents();
  EXPECT_EQ(text(window->identity().type()), "Temperatura");
  EXPECT_FALSE(window->metrics().shows_humidity());
  EXPECT_FALSE(window->metrics().humidity_panel().isVisible());
  // Without humidity the temperature panel takes the whole inner width of the card. The width is
  // kept to compare with below, where two panels share it and each gets less than half.
  const int card_width = window->metrics().contentsRect().width();
  EXPECT_EQ(window->metrics().temperature_panel().width(), card_width);

  // The way back matters as well: a panel hidden for one device has to return for the next one.
  window->select_device(mac_n(2));
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->metrics().humidity_panel().isVisible());
  EXPECT_LT(window->metrics().temperature_panel().width(), card_width / 2);
}

TEST_F(MainWindowTest, ReceiverStateSetsLabelAndDot) {
  auto window = make_window(false);
  window->refresh_receiver(true);
  EXPECT_EQ(text(window->header().receiver_label()), "Conectado");
  EXPECT_EQ(window->header().receiver_dot().colour(), palette::to_qcolor(palette::GREEN));
  window->refresh_receiver(false);
  EXPECT_EQ(text(window->header().receiver_label()), "Desconectado");
  EXPECT_EQ(window->header().receiver_dot().colour(), palette::to_qcolor(palette::RED));
}

TEST_F(MainWindowTest, ReadingsTableFillsAtTheFirstRefreshAndOnSelection) {
  auto device = add_device(1, "Sala");
  add_device(2, "Cocina");
  change(device, [](Dispositivo& d) {
    // 1200 readings one minute apart, at positions 0 to 1199. That is 200 more than the table
    // shows, so the test can tell which end is dropped.
    for (std::int64_t p = 0; p < 1200; ++p) {
      d.datos_tree.agregar_dato(test::muestra(2816, 1742216400 + 60 * p, true), p);
    }
  });
  auto window = make_window(true);
  ReadingsTableModel& model = window->diagnostics()->readings();
  // The start: the first device selected, its readings at once.
  window->refresh_devices();
  // The table keeps the newest 1000, positions 200 to 1199. ASSERT, because front() and back() on
  // an empty table would be undefined.
  ASSERT_EQ(model.rowCount(), 1000);
  // The first reading is at 14:00 local time, one hour ahead of UTC. Position 200 comes 3 h 20 min
  // later, at 17:20, and position 1199 comes 19 h 59 min later, at 09:59 the next day.
  EXPECT_EQ(model.rows().front()[0], QStringLiteral("17/03/2025 17:20:00"));  // position 200
  EXPECT_EQ(model.rows().back()[0], QStringLiteral("18/03/2025 09:59:00"));   // position 1199
  EXPECT_EQ(model.rows().back()[3], QStringLiteral("Sí"));
  EXPECT_EQ(model.rows().back()[4], QStringLiteral("No"));

  // Selecting a device refills the table at once. Device 2 has no readings, so the rows of device
  // 1 must not stay under its name.
  window->select_device(mac_n(2));
  EXPECT_EQ(model.rowCount(), 0);
  window->select_device(mac_n(1));
  EXPECT_EQ(model.rowCount(), 1000);

  // The selection falls back to device 2, which is empty, so the rows of the removed device must
  // go.
  store.remove(mac_n(1));
  window->refresh_devices();
  window->refresh_readings();
  EXPECT_EQ(model.rowCount(), 0);
}

// In usuario mode there is no notebook behind these calls, so they must do nothing instead of
// reaching for it. Callers can then use them without asking for the mode.
TEST_F(MainWindowTest, UsuarioModeHasNoLogAndNoTable) {
  add_device(1, "Sala");
  auto window = make_window(false);
  window->refresh_devices();
  window->refresh_readings();
  window->log("nada");
  window->write_opening_lines("Pro", "/tmp/tarnel.log", std::string("sin permiso"));
  EXPECT_EQ(window->diagnostics(), nullptr);
}

TEST_F(MainWindowTest, OpeningLinesOfTheLogView) {
  auto window = make_window(true);
  // The first call has no error and writes one line; the second has one and writes two. That makes
  // the three lines expected below.
  window->write_opening_lines("Pro", "/datos/tarnel.log", std::nullopt);
  window->write_opening_lines("Pro", "/datos/tarnel.log", std::string("Permission denied"));
  LogView& view = window->diagnostics()->log_view();
  std::vector<std::string> lines;
  for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
    // The time at the start changes with every run, so it is cut off: two brackets, twelve
    // characters of time and a space make 15.
    lines.push_back(block.text().mid(15).toStdString());  // after "[HH:MM:SS.mmm] "
  }
  EXPECT_THAT(lines, ElementsAre("Aplicación Pro iniciada en modo debug | Log persistente: /datos/tarnel.log",
                                 "Aplicación Pro iniciada en modo debug | Log persistente: /datos/tarnel.log",
                                 "No se pudo abrir el log persistente: Permission denied"));
  EXPECT_EQ(view.visible_log_lines(), 3);
}

TEST_F(MainWindowTest, SyncProgressLineFollowsTheEngine) {
  add_device(1, "Sala");
  auto window = make_window(false);
  // The window reads this same object at each refresh, so changing its fields is enough to play a
  // running download.
  sync.progreso = {true, 12345, 67890};
  sync.sesion = true;
  sync.rapido = true;
  sync.estimacion = 90.0;
  window->refresh_devices();
  // 12345 of 67890 is 18.18 %, shown as 18. The 90 seconds left are shown as 2 minutes, and
  // thousands are separated by a full stop.
  EXPECT_EQ(text(window->sync_progress().text()), "Sincronizando: 12.345/67.890 muestras (18 %) · quedan 2 min");
  EXPECT_EQ(window->sync_progress().bar().maximum(), 67890);
  EXPECT_EQ(window->sync_progress().bar().value(), 12345);

  // Receiver lost: the bar keeps the position reached.
  sync.progreso = {false, 500, 2000};
  window->refresh_devices();
  EXPECT_EQ(text(window->sync_progress().text()), "Sincronización pausada: 500/2.000 muestras conservadas (25 %)");
  EXPECT_EQ(window->sync_progress().bar().maximum(), 2000);
  EXPECT_EQ(window->sync_progress().bar().value(), 500);

  // Assigns a default state over the object the window already reads. With nothing to report the
  // text goes and the bar returns to 0 of 1.
  sync = test::FixedSyncState{};
  window->refresh_devices();
  EXPECT_EQ(text(window->sync_progress().text()), "");
  EXPECT_EQ(window->sync_progress().bar().maximum(), 1);
  EXPECT_EQ(window->sync_progress().bar().value(), 0);
}

TEST_F(MainWindowTest, TheSummaryOfADownloadShowsOnlyOnItsDevicesCard) {
  add_device(1, "Sala");
  add_device(2, "Cámara");
  auto window = make_window(false);
  // The summary carries the MAC of the device it belongs to. Device 1 is selected by the first
  // refresh, so its card must stay without text.
  sync.resumen = ResumenSincronizacion{mac_n(2), 1500, test::hora_local("04/03/2025 09:15:02")};
  window->refresh_devices();
  EXPECT_EQ(text(window->sync_progress().text()), "");

  // No refresh is needed: selecting a device also updates the progress line, in both directions.
  window->select_device(mac_n(2));
  EXPECT_EQ(text(window->sync_progress().text()),
            "Sincronización completada · 1.500 muestras recibidas · 04/03/2025 09:15:02");

  window->select_device(mac_n(1));
  EXPECT_EQ(text(window->sync_progress().text()), "");
}

TEST_F(MainWindowTest, MoreMenuEnablesDeviceEntriesOnlyWithADevice) {
  auto window = make_window(true);
  window->refresh_devices();
  // The entries are checked after opening the menu in the way the window does it, since their
  // state has to match the devices at that moment.
  window->show_more_menu();
  MoreMenu& menu = window->actions().more_menu();
  for (const QAction* action : menu.actions()) {
    const bool device_entry =
        std::find(menu.device_entries().begin(), menu.device_entries().end(), action) != menu.device_entries().end();
    // Enabled must be the exact opposite of being a device entry. Separators pass through here too
    // and, not being device entries, count as enabled.
    EXPECT_EQ(action->isEnabled(), !device_entry) << action->text().toStdString();
  }
  EXPECT_EQ(menu.device_entries().size(), 7U);
  // Closed before the store changes, so the second half starts with a new opening and not with the
  // menu already on screen.
  menu.hide();

  add_device(1, "Sala");
  window->refresh_devices();
  window->show_more_menu();
  for (const QAction* action : menu.actions()) {
    EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
  }
  menu.hide();
}

TEST_F(MainWindowTest, ControlsCallTheirCallbacks) {
  std::vector<std::string> calls;
  MainWindowCallbacks callbacks;
  // Builds a callback that notes its name. The name is copied into it because the argument is gone
  // by the time it runs; the list is shared by reference.
  const auto record = [&calls](std::string name) { return [&calls, name] { calls.push_back(name); }; };
  callbacks.generate_excel = record("excel");
  callbacks.configure_alarms = record("alarmas");
  callbacks.minimize_window = record("minimizar");
  callbacks.rename_device = record("renombrar");
  callbacks.mark_delete_flash = record("borrar");
  callbacks.assign_mac = record("mac");
  callbacks.delete_device = record("eliminar");
  callbacks.configure_telegram = record("telegram");
  callbacks.show_information = record("info");
  callbacks.generate_report = record("informe");
  callbacks.sign_report = record("firmar");
  callbacks.on_close = record("salir");
  add_device(1, "Sala");
  auto window = make_window(true, callbacks);
  window->refresh_devices();

  window->actions().action_buttons()[0]->click();
  window->actions().action_buttons()[1]->click();
  window->header().minimize_button().click();
  // Every entry is triggered, including those with no recorder here, such as "Ver gráfica" or
  // "Configurar MQTT". They must add nothing to the list and not disturb the entries after them.
  for (QAction* action : window->actions().more_menu().actions()) {
    if (!action->isSeparator()) {
      action->trigger();
    }
  }
  // The first three come from the buttons and the rest follow the menu's order. "salir" is still
  // absent, which shows that the exit callback does not run inside the menu's signal.
  EXPECT_THAT(calls, ElementsAre("excel", "alarmas", "minimizar", "informe", "firmar", "renombrar", "borrar", "mac",
                                 "eliminar", "telegram", "info"));
  // "Salir" runs once the menu's own signal is over.
  QCoreApplication::processEvents();
  EXPECT_EQ(calls.back(), "salir");

  calls.clear();
  QCloseEvent close;
  // Closing the window goes the same way as "Salir": the event is refused and the callback runs
  // from the event queue. The list was cleared before, so the final check also shows that it runs
  // once.
  QCoreApplication::sendEvent(window.get(), &close);
  EXPECT_FALSE(close.isAccepted()) << "the shutdown decides, not the window manager";
  QCoreApplication::processEvents();
  EXPECT_THAT(calls, ElementsAre("salir"));
}

TEST_F(MainWindowTest, HeaderDragsTheWindowWithTheLeftButton) {
  std::vector<std::pair<std::string, QPoint>> calls;
  MainWindowCallbacks callbacks;
  callbacks.start_window_drag = [&calls](const QPoint& p) { calls.emplace_back("start", p); };
  callbacks.drag_window = [&calls](const QPoint& p) { calls.emplace_back("drag", p); };
  auto window = make_window(false, callbacks);
  // sendEvent needs a widget it can change and the header hands out a const one. The title is used
  // because it is one of the places that drag the window.
  QWidget* title = const_cast<QLabel*>(&window->header().title());

  // The local and global positions differ on purpose, (5, 5) and (105, 55). The callback must get
  // the global one, since the local one moves along with the window.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(105, 55), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(title, &press);
  QMouseEvent move(QEvent::MouseMove, QPointF(9, 7), QPointF(109, 57), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(title, &move);
  // Moves with no button held, which must not drag. The right button press after it must not start
  // a drag either, so the four events leave two calls.
  QMouseEvent hover(QEvent::MouseMove, QPointF(9, 7), QPointF(120, 60), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(title, &hover);
  QMouseEvent right(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(1, 1), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(title, &right);

  ASSERT_EQ(calls.size(), 2U);
  EXPECT_EQ(calls[0], std::make_pair(std::string("start"), QPoint(105, 55)));
  EXPECT_EQ(calls[1], std::make_pair(std::string("drag"), QPoint(109, 57)));
}

// The style sheet really reaches the widgets: a broken rule is dropped silently.
TEST_F(MainWindowTest, StyleSheetPaintsThePalette) {
  add_device(1, "Sala", TIPO_DISPOSITIVO_TEMP_HUM);
  auto window = make_window(true);
  window->refresh_devices();
  window->show();
  QCoreApplication::processEvents();
  // The picture is of the whole window, so the point is first moved from the widget's coordinates
  // to the window's. Window and image pixels are taken as equal, which holds at a scale of 1.
  const auto pixel = [&window](const QImage& image, const QWidget& widget, QPoint at) {
    const QPoint p = widget.mapTo(window.get(), at);
    return QColor(image.pixel(p)).name();
  };
  // QColor::name() answers in lower case, so the palette's text is brought to the same form. The
  // length is passed because a string_view need not end in a null character.
  const auto hex = [](std::string_view colour) { return QString::fromLatin1(colour.data(), colour.size()).toLower(); };

  QImage image = window->grab().toImage();
  EXPECT_EQ(QColor(image.pixel(window->width() / 2, 63)).name(), hex(palette::ACCENT)) << "header accent line";
  EXPECT_EQ(QColor(image.pixel(window->width() / 2, 10)).name(), hex(palette::HEADER_BRAND)) << "header";
  EXPECT_EQ(QColor(image.pixel(4, 80)).name(), hex(palette::BG)) << "content frame margin";
  const auto& excel = *window->actions().action_buttons()[0];
  EXPECT_EQ(pixel(image, excel, QPoint(4, excel.height() / 2)), hex(palette::ACCENT_DARK)) << "primary button";
  const auto& alarms = *window->actions().action_buttons()[1];
  // Two points in the same row tell the ring from the inside: x = 0 falls on the border and x = 4
  // on the surface.
  EXPECT_EQ(pixel(image, alarms, QPoint(0, alarms.height() / 2)), hex(palette::ACCENT_DARK)) << "secondary ring";
  EXPECT_EQ(pixel(image, alarms, QPoint(4, alarms.height() / 2)), hex(palette::SURFACE)) << "secondary button";
  const MetricPanel& temperature = window->metrics().temperature_panel();
  const MetricPanel& humidity = window->metrics().humidity_panel();
  // Two pixels below the top edge is the coloured strip, which tells the two panels apart. The
  // lower samples take the left border at x = 0 and the background at x = 4.
  EXPECT_EQ(pixel(image, temperature, QPoint(temperature.width() / 2, 2)), hex(palette::ACCENT));
  EXPECT_EQ(pixel(image, humidity, QPoint(humidity.width() / 2, 2)), hex(palette::NAVY_2));
  EXPECT_EQ(pixel(image, temperature, QPoint(4, temperature.height() / 2)), hex(palette::SOFT));
  EXPECT_EQ(pixel(image, temperature, QPoint(0, temperature.height() / 2)), hex(palette::BORDER));

  // The log sits on a tab that is not in front, so the first picture does not contain it. The tab
  // has to be changed and the window grabbed again.
  window->diagnostics()->setCurrentIndex(1);
  QCoreApplication::processEvents();
  image = window->grab().toImage();
  const LogView& log = window->diagnostics()->log_view();
  EXPECT_EQ(pixel(image, log, QPoint(3, 3)), hex(palette::LOG_BG)) << "log view";
}

class CenterDialogTest : public MainWindowTest {
 protected:
  QRect screen_area() const { return QGuiApplication::primaryScreen()->geometry(); }
};

TEST_F(CenterDialogTest, CentresOverTheWindowRoundingDown) {
  auto window = make_window(false);
  // Near the screen's corner, but with the window's own size around the dialog, so that centring
  // alone decides the place and no edge pushes it.
  window->move(screen_area().topLeft() + QPoint(20, 10));
  window->show();
  QDialog dialog(window.get());
  window->_center_dialog(dialog, 420, 245);
  EXPECT_EQ(dialog.size(), QSize(420, 245));
  const QPoint origin = window->mapToGlobal(QPoint(0, 0));
  // The heights leave 480 - 245 = 235 pixels, half of which is 117.5; it is rounded down to 117.
  EXPECT_EQ(dialog.pos(), origin + QPoint(90, 117));  // (600-420)/2, floor((480-245)/2)
}

TEST_F(CenterDialogTest, StaysInsideTheScreensFreeAreaWithItsFrame) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  auto window = make_window(false);
  // Leaves about 100 pixels of the window on the screen, so a centred dialog would pass the right
  // edge and has to be moved back.
  window->move(area.right() - 100, area.top());
  window->show();
  QDialog near_edge(window.get());
  window->_center_dialog(near_edge, 420, 245);
  const QMargins frame = dialog_frame(near_edge);  // a likely one: it was never shown
  EXPECT_EQ(near_edge.size(), QSize(420, 245));
  // The dialog and both sides of its frame end exactly at the edge. The sum uses left + width
  // because QRect::right() is one pixel less than that.
  EXPECT_EQ(near_edge.pos().x() + frame.left() + 420 + frame.right(), area.left() + area.width());

  // Larger than the free area in both directions: it goes to the top left corner and its content
  // shrinks to the area less the frame, so the title bar stays within reach.
  QDialog too_big(window.get());
  window->_center_dialog(too_big, area.width() + 100, area.height() + 50);
  EXPECT_EQ(too_big.pos(), area.topLeft());
  EXPECT_EQ(too_big.size(), area.size().shrunkBy(frame));
}

// A 1024 x 600 screen with a 40-pixel taskbar: every dialog fits its free area, frame and all.
TEST(DialogPlacement, FitsANetbooksFreeArea) {
  const QRect free(0, 0, 1024, 560);
  const QMargins frame(1, 30, 1, 1);
  const QRect window(212, 40, 600, 480);
  struct Case {
    const char* name;
    QSize wanted;
    DialogGeometry expected;
  };
  // The first fits and is centred: 212 + (600 - 440) / 2 = 292 and 40 + (480 - 430) / 2 = 65. The
  // wizard's height is cut to 560 - 30 - 1 = 529, which fills the area and forces y = 0. The last
  // one's width is cut to 1024 - 2 = 1022, with x = 0.
  for (const Case& c : {Case{"alarms", QSize(440, 430), {QPoint(292, 65), QSize(440, 430)}},
                        Case{"telegram_wizard", QSize(700, 540), {QPoint(162, 0), QSize(700, 529)}},
                        Case{"wider_than_the_screen", QSize(1200, 300), {QPoint(0, 130), QSize(1022, 300)}}}) {
    const DialogGeometry placed = place_dialog(window, c.wanted, free, frame);
    EXPECT_EQ(placed, c.expected) << c.name;
    // The position is that of the frame, not of the content, so the size has to grow by the
    // frame's margins before asking whether it all fits.
    EXPECT_TRUE(free.contains(QRect(placed.frame_position, placed.size.grownBy(frame)))) << c.name;
  }
}

// The debug window on the free area of a 1024 x 600 screen: the card keeps its
// actions in sight above the notebook, which gives up some of its height.
TEST_F(MainWindowTest, TheDebugWindowFitsANetbook) {
  add_device(1, "Sala");
  auto window = make_window(true);
  // Above the debug mode's minimum of 900 x 540, so the size is granted as asked; the layout then
  // has to cope with 160 pixels of height less than at the start.
  window->resize(1024, 560);
  window->show();
  window->refresh_devices();
  QCoreApplication::processEvents();
  EXPECT_EQ(window->size(), QSize(1024, 560));
  const auto frame_of = [&window](const QWidget& w) { return QRect(w.mapTo(window.get(), QPoint(0, 0)), w.size()); };
  const QRect notebook = frame_of(*window->diagnostics());
  EXPECT_TRUE(window->rect().contains(notebook));
  // The notebook opens at 245 pixels and may shrink, but not below its own minimum.
  EXPECT_GE(notebook.height(), DiagnosticsNotebook::MINIMUM_HEIGHT);
  // The casts give both buttons one common type, which the list in the loop needs. They must end
  // above the notebook and keep the height they ask for, so neither overlapping nor squeezing
  // passes.
  for (const QWidget* button : {static_cast<const QWidget*>(&window->actions().excel_button()),
                                static_cast<const QWidget*>(&window->actions().more_button())}) {
    const QRect r = frame_of(*button);
    EXPECT_LE(r.bottom(), notebook.top()) << "under the notebook";
    EXPECT_GE(r.height(), button->sizeHint().height()) << "squeezed";
  }
}

// After "Exportar Excel" the window says where the workbook went, in a line
// with "Abrir carpeta" instead of a box; the line goes by itself.
TEST_F(MainWindowTest, SavedWorkbooksAreShownWithoutABox) {
  std::vector<std::filesystem::path> shown;
  bool can_show = true;
  MainWindowCallbacks callbacks;
  // The callback answers whether the desktop could show the folder. It reads can_show by
  // reference, so the test can turn success into failure halfway.
  callbacks.open_folder = [&](const std::filesystem::path& folder) {
    shown.push_back(folder);
    return can_show;
  };
  auto window = make_window(false, callbacks);
  const auto folder = dir / "Documentos" / "Tarnel";
  window->show_saved_workbooks({folder / "Cámara 1 - 2025.xlsx"});
  const QLabel* line = window->notices().line(MainWindow::NOTICE_WORKBOOK);
  ASSERT_NE(line, nullptr);
  // The line is rich text because of its link. Turning it into plain text compares what the user
  // reads and leaves the markup free to change.
  EXPECT_EQ(QTextDocumentFragment::fromHtml(line->text()).toPlainText().toStdString(),
            "Libro guardado en " + path_text(folder / "Cámara 1 - 2025.xlsx") + " · Abrir carpeta");
  // Emitting the label's signal stands for a click on the link. The window must then ask for the
  // folder that holds the workbook, not for the file.
  emit const_cast<QLabel*>(line)->linkActivated(QStringLiteral("carpeta"));
  EXPECT_EQ(shown, (std::vector<std::filesystem::path>{folder}));

  // Two years: one line naming both.
  window->show_saved_workbooks({folder / "Cámara 1 - 2024.xlsx", folder / "Cámara 1 - 2025.xlsx"});
  EXPECT_EQ(QTextDocumentFragment::fromHtml(line->text()).toPlainText().toStdString(),
            "Libros guardados en " + path_text(folder) + ": Cámara 1 - 2024.xlsx, Cámara 1 - 2025.xlsx · Abrir carpeta");

  // A desktop that cannot show the folder: said in the same place, in red; nothing else fails.
  can_show = false;
  emit const_cast<QLabel*>(line)->linkActivated(QStringLiteral("carpeta"));
  // This message has no link, so the label's text is compared as it is. The red comes from a
  // property that the style sheet reads.
  EXPECT_EQ(line->text().toStdString(), "No se pudo abrir la carpeta " + path_text(folder));
  EXPECT_EQ(line->property(style_names::HEALTH_PROPERTY).toString(), QLatin1String(style_names::HEALTH_RED));

  // Ten minutes later the next refresh takes the line away.
  window->show_saved_workbooks({folder / "Cámara 1 - 2025.xlsx"});
  // Moves the clock by exactly the notice's life, so the limit itself already counts as expired.
  // The label may be gone after the refresh, so the line is looked up again instead of using the
  // old pointer.
  now += MainWindow::WORKBOOK_NOTICE_S;
  window->refresh_devices();
  EXPECT_EQ(window->notices().line(MainWindow::NOTICE_WORKBOOK), nullptr);
}

}  // namespace
}  // namespace tarnel

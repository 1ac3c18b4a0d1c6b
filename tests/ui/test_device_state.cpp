// The state the window tells of each logger, from what is known and nothing
// else: the rule itself over plain facts, then the window driven by the sync
// engine (check-ins through process_packet on an in-memory receiver), the
// receiver's state and the alarm layer's excursions, never by setting labels.
// The clock is the engine's manual one.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMetaObject>
#include <QSignalSpy>
#include <QTextDocumentFragment>

#include "alarms/AlmacenAlarmas.h"
#include "foundations/readings.h"
#include "support/muestras.h"
#include "support/qt/QtTestApplication.h"
#include "sync/MotorEnMemoria.h"
#include "ui/DeviceHealth.h"
#include "ui/MainWindow.h"
#include "ui/style_names.h"

namespace tarnel {
namespace {

using Kind = DeviceHealth::Kind;
using test::MAC_A;
using test::MAC_B;

// The clock texts expected below, such as 14:05, are counted from this instant, so they hold only
// while the engine's clock starts at the same second.
constexpr std::int64_t T = 1742216400;  // 17/03/2025 14:00 local, the engine's clock at start
constexpr std::int64_t kMinute = 60;

// ---- the rule ------------------------------------------------------------------

struct HealthCase {
  // Becomes the test's suffix through the name generator at the end of the suite, so it must be
  // unique and made of letters, digits and underscores.
  std::string name;
  DeviceFacts facts;
  Kind kind;
  HealthLevel level;
  std::string text;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name where it would
// otherwise dump the struct's bytes.
void PrintTo(const HealthCase& c, std::ostream* out) { *out << c.name; }

// Facts of a logger heard `ago` seconds before T with the receiver connected. Without an interval
// the spacing of its check-ins counts as unknown, and the fields not set here keep the defaults of
// DeviceFacts.
DeviceFacts heard(std::int64_t ago, std::optional<std::int64_t> interval = std::nullopt) {
  DeviceFacts f;
  f.receiver_connected = true;
  f.now = T;
  f.last_heard = T - ago;
  f.checkin_interval = interval;
  return f;
}

// Takes the facts by value, so the edit changes a copy and a case can be written as one expression
// inside the Values list.
DeviceFacts with(DeviceFacts f, const std::function<void(DeviceFacts&)>& edit) {
  edit(f);
  return f;
}

// Raw temperatures are 1/128 °C: 2816 / 128 = 22.0. Two hours before T is still the same day, so
// the text needs only the hour.
const Excursion kHighToday{TipoExcursion::alta, T - 2 * 3600, std::nullopt, 2816};         // 12:00, 22.0 °C
// -25 * 128 is -25.0 °C. 26 hours before T falls on the previous calendar day, which is what makes
// the text carry the date.
const Excursion kLowYesterday{TipoExcursion::baja, T - 26 * 3600, std::nullopt, -25 * 128};  // 16/03 12:00

class HealthRuleTest : public ::testing::TestWithParam<HealthCase> {};

TEST_P(HealthRuleTest, FromWhatIsKnown) {
  const DeviceHealth health = device_health(GetParam().facts);
  EXPECT_EQ(health.kind, GetParam().kind);
  EXPECT_EQ(health.level, GetParam().level);
  EXPECT_EQ(health.text, GetParam().text);
}

// Silence counts once it is longer than the larger of 15 minutes and three check-in intervals.
// With ten-minute check-ins the limit is 30 minutes: 29 is still available, 31 is not. With
// 30-second ones three intervals make 90 s, so the 15-minute floor rules and 10 minutes pass.
// Exactly 15 minutes is still inside. The age text keeps the two largest units: 613 days, 20 hours
// and 59 seconds read "613 d 20 h".
INSTANTIATE_TEST_SUITE_P(
    States, HealthRuleTest,
    ::testing::Values(
        HealthCase{"heard_a_minute_ago", heard(kMinute), Kind::disponible, HealthLevel::ok, "Disponible"},
        HealthCase{"at_the_fifteen_minute_floor", heard(15 * kMinute), Kind::disponible, HealthLevel::ok, "Disponible"},
        HealthCase{"past_the_floor", heard(16 * kMinute), Kind::sin_noticias, HealthLevel::muted,
                   "Sin noticias desde hace 16 min"},
        HealthCase{"three_ten_minute_check_ins_allowed", heard(29 * kMinute, 10 * kMinute), Kind::disponible,
                   HealthLevel::ok, "Disponible"},
        HealthCase{"three_check_ins_missed", heard(31 * kMinute, 10 * kMinute), Kind::sin_noticias, HealthLevel::muted,
                   "Sin noticias desde hace 31 min"},
        HealthCase{"short_check_ins_still_get_the_floor", heard(10 * kMinute, 30), Kind::disponible, HealthLevel::ok,
                   "Disponible"},
        HealthCase{"silent_for_days", heard(613 * 86400 + 20 * 3600 + 59), Kind::sin_noticias, HealthLevel::muted,
                   "Sin noticias desde hace 613 d 20 h"},
        HealthCase{"never_heard", with(heard(0), [](DeviceFacts& f) { f.last_heard.reset(); }), Kind::sin_noticias,
                   HealthLevel::muted, "Sin noticias"},
        HealthCase{"receiver_away", with(heard(kMinute), [](DeviceFacts& f) { f.receiver_connected = false; }),
                   Kind::receptor_desconectado, HealthLevel::muted, "Receptor desconectado"},
        HealthCase{"sensor_error", with(heard(kMinute), [](DeviceFacts& f) { f.sensor_error = true; }),
                   Kind::error_sensor, HealthLevel::alarm, "Error de sensor"},
        HealthCase{"excursion_since_today", with(heard(kMinute), [](DeviceFacts& f) { f.open_excursion = kHighToday; }),
                   Kind::fuera_de_rango, HealthLevel::alarm, "Fuera de rango desde 12:00 (máx 22.0 °C)"},
        HealthCase{"low_excursion_since_yesterday",
                   with(heard(kMinute), [](DeviceFacts& f) { f.open_excursion = kLowYesterday; }), Kind::fuera_de_rango,
                   HealthLevel::alarm, "Fuera de rango desde 16/03/2025 12:00 (mín -25.0 °C)"},
        // What is known of the goods outweighs what is not known of the link.
        HealthCase{"excursion_with_the_receiver_away", with(heard(3600), [](DeviceFacts& f) {
                     // Four states compete here: the excursion, the sensor error, the missing
                     // receiver and an hour of silence, well past the floor. The excursion must
                     // win whatever else is set.
                     f.open_excursion = kHighToday;
                     f.receiver_connected = false;
                     f.sensor_error = true;
                   }),
                   Kind::fuera_de_rango, HealthLevel::alarm, "Fuera de rango desde 12:00 (máx 22.0 °C)"},
        HealthCase{"sensor_error_with_the_receiver_away", with(heard(3600), [](DeviceFacts& f) {
                     // Without an excursion the sensor error comes next, ahead of both the missing
                     // receiver and the hour of silence.
                     f.sensor_error = true;
                     f.receiver_connected = false;
                   }),
                   Kind::error_sensor, HealthLevel::alarm, "Error de sensor"}),
    [](const auto& info) { return info.param.name; });

// The facts are listed from mildest to worst: available, silent, receiver away, sensor error,
// excursion. A new state has to be inserted at its rank, since the loop compares neighbours.
TEST(HealthRule, TheWorstStateComesFirst) {
  std::vector<DeviceHealth> states;
  for (const DeviceFacts& f :
       {heard(kMinute), heard(3600), with(heard(kMinute), [](DeviceFacts& x) { x.receiver_connected = false; }),
        with(heard(kMinute), [](DeviceFacts& x) { x.sensor_error = true; }),
        with(heard(kMinute), [](DeviceFacts& x) { x.open_excursion = kHighToday; })}) {
    states.push_back(device_health(f));
  }
  // Starts at 1 because each state is compared with the one before it. The comparison is strict,
  // so two kinds sharing a severity fail too.
  for (std::size_t i = 1; i < states.size(); ++i) {
    EXPECT_GT(states[i].severity(), states[i - 1].severity()) << states[i].text;
  }
}

TEST(ReadingAge, UnderTheValue) {
  // 359 seconds are 5 minutes and 59 seconds: the age is cut to whole minutes, not rounded to 6.
  EXPECT_EQ(reading_age_text(T - 5 * kMinute - 59, T), "Lectura más reciente · hace 5 min");
  EXPECT_EQ(reading_age_text(T - 3 * 3600, T), "Lectura más reciente · hace 3 h 0 min");
  // A reading stamped 30 seconds ahead of the clock counts as age zero, so no negative age
  // appears.
  EXPECT_EQ(reading_age_text(T + 30, T), "Lectura más reciente · hace 0 min");
  // With no reading there is no age to tell, and the caption ends before the separator.
  EXPECT_EQ(reading_age_text(std::nullopt, T), "Lectura más reciente");
}

// ---- the window over the engine ----------------------------------------------------

class WindowStateTest : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget, so it is ensured here, ahead of the
  // windows the tests build.
  WindowStateTest() {
    test::ensure_qt_application();
    motor.conectar();
  }

  // Builds a window that already shows the current state: both refreshes run before it is
  // returned, so a test can check labels at once. Check-ins made before this call are therefore
  // visible without a further refresh.
  std::unique_ptr<MainWindow> window(bool debug = false, MainWindowCallbacks callbacks = {}) {
    // The window reads the engine's manual clock, so later() moves its time as well. This replaces
    // a `now` the caller may have set.
    callbacks.now = [this] { return motor.reloj->wall_seconds(); };
    auto w = std::make_unique<MainWindow>(debug, *motor.store, *motor.manager, std::move(callbacks));
    w->refresh_receiver(true);
    w->refresh_devices();
    return w;
  }
  // A logger stored with the given thresholds (raw), 1/128 °C.
  void logger(const Mac& mac, const std::string& name, std::int64_t alta = 3840, std::int64_t baja = 0) {
    // The default limits are 30.0 and 0.0 °C (3840 / 128 and 0), so the 22.0 °C check-ins used
    // below stay inside unless a test lowers the upper one.
    const auto d = motor.registrar(mac, 0);
    const auto lock = motor.store->bloquear();
    d->configuracion.set_nombre(name);
    d->configuracion.umbral_alarma_temp_alta = alta;
    d->configuracion.umbral_alarma_temp_baja = baja;
  }
  // The logger's periodic check-in with that live temperature.
  void checkin(const Mac& mac, std::int64_t temperatura) {
    Configuracion c;
    {
      // The configuration is copied under the store's lock, and the inner block releases it before
      // the packets go to the engine. Sending the stored configuration back keeps the thresholds a
      // test has set.
      const auto lock = motor.store->bloquear();
      c = motor.store->obtener(mac)->configuracion;
    }
    // One check-in is two packets, the configuration and then an acknowledgement, both with the
    // same live temperature.
    motor.recibir(test::paquete_configuracion_de(ENVIAR_CONFIG, c, temperatura));
    motor.recibir(test::paquete_registrador(CMD_ACK, mac, {}, temperatura));
  }
  // Moves only the clock. The labels stay as they were until the window is refreshed or its timer
  // fires.
  void later(std::int64_t seconds) { motor.reloj->advance(static_cast<double>(seconds)); }

  static std::string text(const QLabel& label) { return label.text().toStdString(); }
  // Tooltips are rich text, so they are reduced to plain text and the expectations need no markup.
  static QString tooltip_text(const QString& tooltip) { return QTextDocumentFragment::fromHtml(tooltip).toPlainText(); }
  // An object without the property gives an empty string, which matches none of the expected
  // health names.
  static QString property_of(const QObject& o) { return o.property(style_names::HEALTH_PROPERTY).toString(); }

  // Windows keep working on this engine's store and manager, so they must not outlive it. The
  // tests hold them in local variables, which are destroyed before the fixture.
  test::MotorEnMemoria motor;
};

TEST_F(WindowStateTest, HeardIsAvailableSilentIsSaidSoAndTheReceiverMatters) {
  logger(MAC_A, "Cámara 1");
  checkin(MAC_A, 2816);
  auto w = window();
  const IdentityBlock& id = w->identity();
  EXPECT_EQ(text(id.health()), "Disponible");
  EXPECT_EQ(id.health_level(), HealthLevel::ok);

  // After a single check-in there is no spacing to go by, so the 15-minute floor applies and 16
  // minutes are too many.
  later(16 * kMinute);
  w->refresh_devices();
  EXPECT_EQ(text(id.health()), "Sin noticias desde hace 16 min");
  EXPECT_EQ(id.health_level(), HealthLevel::muted);

  // Two check-ins ten minutes apart: three of them may be missed before the silence counts.
  checkin(MAC_A, 2816);
  later(10 * kMinute);
  checkin(MAC_A, 2816);
  // 25 minutes are past the floor but under three ten-minute intervals, so this state proves that
  // the spacing was learned from the check-ins.
  later(25 * kMinute);
  w->refresh_devices();
  EXPECT_EQ(text(id.health()), "Disponible");

  // No refresh_devices follows: the change of the receiver alone must update the state. When it
  // returns, the same 25 minutes give the same answer as before.
  w->refresh_receiver(false);
  EXPECT_EQ(text(id.health()), "Receptor desconectado");
  EXPECT_EQ(id.health_level(), HealthLevel::muted);
  w->refresh_receiver(true);
  EXPECT_EQ(text(id.health()), "Disponible");
}

TEST_F(WindowStateTest, AReadingAboveTheLimitIsRedWithItsExcursion) {
  // The limit is 2688 raw, exactly the first check-in below. Only a reading above it opens an
  // excursion.
  logger(MAC_A, "Cámara 1", 21 * 128);  // Tª alta 21.0 °C
  checkin(MAC_A, 2688);                 // 21.0 °C: at the limit, inside
  auto w = window();
  EXPECT_EQ(text(w->identity().health()), "Disponible");
  EXPECT_FALSE(w->metrics().temperature_panel().alarm());

  // Five minutes after T puts the next check-in at 14:05, the start the expected text names.
  later(5 * kMinute);
  checkin(MAC_A, 2816);  // 22.0 °C at 14:05
  w->refresh_devices();
  EXPECT_EQ(text(w->identity().health()), "Fuera de rango desde 14:05 (máx 22.0 °C)");
  EXPECT_EQ(w->identity().health_level(), HealthLevel::alarm);
  EXPECT_EQ(text(w->metrics().temperature_panel().value()), "22.0ºC");
  EXPECT_TRUE(w->metrics().temperature_panel().alarm());

  // Back inside by the hysteresis at two check-ins in a row (one good
  // reading is not yet normal): green again, the value no longer red.
  later(5 * kMinute);
  // 2560 / 128 = 20.0 °C, one degree under the limit. The second identical check-in below is what
  // closes the excursion.
  checkin(MAC_A, 2560);
  later(5 * kMinute);
  checkin(MAC_A, 2560);
  w->refresh_devices();
  EXPECT_EQ(text(w->identity().health()), "Disponible");
  EXPECT_FALSE(w->metrics().temperature_panel().alarm());
}

TEST_F(WindowStateTest, AnExcursionADownloadBroughtIsShownFromTheRecord) {
  // Limits of 8.0 and 2.0 °C, so the stored 9.5 °C is outside and the live 5.0 °C inside.
  logger(MAC_A, "Cámara 1", 8 * 128, 2 * 128);
  {
    // Yesterday from 12:00 on, 9.5 °C and never back: what the flash held.
    const auto lock = motor.store->bloquear();
    auto& tree = motor.store->obtener(MAC_A)->datos_tree;
    // Samples are 300 s apart and position 20 falls exactly on T - 26 h. The twenty before it hold
    // 5.0 °C, so the excursion has a known start at 12:00; from there on 9 * 128 + 64 = 1216 raw
    // is 9.5 °C.
    for (std::int64_t p = 0; p < 100; ++p) {
      tree.agregar_dato(test::muestra(p < 20 ? 5 * 128 : 9 * 128 + 64, T - 26 * 3600 + (p - 20) * 300, true), p);
    }
  }
  // The samples were put straight into the tree, so the alarm layer is told by hand that they were
  // stored. It has to come after the block above, which holds the store's lock.
  motor.manager->alarmas().muestras_guardadas(MAC_A, 0, 100);
  checkin(MAC_A, 640);  // 5.0 °C live: the record's excursion still open
  auto w = window();
  EXPECT_EQ(text(w->identity().health()), "Fuera de rango desde 16/03/2025 12:00 (máx 9.5 °C)");
  EXPECT_TRUE(w->metrics().temperature_panel().alarm());
}

TEST_F(WindowStateTest, ASensorCodeAsTheLatestReadingIsAnError) {
  logger(MAC_A, "Cámara 1");
  checkin(MAC_A, 2816);
  auto w = window();
  // Created after the window, so signals from its first refreshes are not counted.
  QSignalSpy announced(w.get(), &MainWindow::announced);
  later(kMinute);
  // As a temperature 32757 would be 255.9 °C and open an excursion. It must be taken for a sensor
  // code instead.
  checkin(MAC_A, 32757);
  w->refresh_devices();
  EXPECT_EQ(text(w->identity().health()), "Error de sensor");
  // Shown, not announced: the alarm layer tells it, on the desktop too.
  w->refresh_devices();
  EXPECT_EQ(announced.count(), 0);
  EXPECT_EQ(w->identity().health_level(), HealthLevel::alarm);
  // The last good reading stays, with its age.
  EXPECT_EQ(text(w->metrics().temperature_panel().value()), "22.0ºC");
  // The age runs from the last good reading, one minute ago, and not from the check-in that
  // carried the code.
  EXPECT_EQ(text(w->metrics().temperature_panel().caption()), "Lectura más reciente · hace 1 min");
  // One good reading ends the sensor error at once, unlike an excursion, which needs two.
  later(kMinute);
  checkin(MAC_A, 2816);
  w->refresh_devices();
  EXPECT_EQ(text(w->identity().health()), "Disponible");
}

TEST_F(WindowStateTest, TheReadingsAgeFollowsTheMinute) {
  logger(MAC_A, "Cámara 1");
  checkin(MAC_A, 2816);
  auto w = window();
  const QLabel& caption = w->metrics().temperature_panel().caption();
  EXPECT_EQ(text(caption), "Lectura más reciente · hace 0 min");
  EXPECT_TRUE(w->state_timer().isActive());
  EXPECT_EQ(w->state_timer().interval(), 60 * 1000);
  later(7 * kMinute);
  // The timer runs on real time and the test's clock does not, so its signal is raised by name. No
  // refresh is called: the timeout alone has to bring both captions up to date.
  QMetaObject::invokeMethod(&w->state_timer(), "timeout");
  EXPECT_EQ(text(caption), "Lectura más reciente · hace 7 min");
  EXPECT_EQ(text(w->metrics().humidity_panel().caption()), "Lectura más reciente · hace 7 min");
}

TEST_F(WindowStateTest, TabsAndTheOverflowMenuCarryEachState) {
  logger(MAC_A, "Cámara frigorífica 1", 21 * 128);
  logger(MAC_B, "Cámara frigorífica 2");
  const Mac c = Mac::from_decimal_string("250317000003");
  const Mac d = Mac::from_decimal_string("250317000004");
  logger(c, "Congelador");
  logger(d, "Obrador");
  checkin(MAC_A, 2816);  // out of range
  checkin(MAC_B, 2000);
  checkin(c, 2000);
  // The first two loggers get tabs and the other two go to the overflow menu, in the order they
  // were stored.
  auto w = window();  // d never heard: silent
  const auto tabs = w->header().device_tabs().buttons();
  ASSERT_EQ(tabs.size(), 2U);
  // Two names that differ at the end stay apart.
  EXPECT_EQ(tabs[0]->text(), QStringLiteral("Cámara…ica 1"));
  // The cut falls in the middle: six characters from the front, an ellipsis and five from the end,
  // which keeps the number that tells the two apart.
  EXPECT_EQ(tabs[1]->text(), QStringLiteral("Cámara…ica 2"));
  EXPECT_EQ(property_of(*tabs[0]), QLatin1String(style_names::HEALTH_RED));
  EXPECT_EQ(property_of(*tabs[1]), QLatin1String(style_names::HEALTH_GREEN));
  EXPECT_FALSE(tabs[0]->icon().isNull());
  EXPECT_EQ(tooltip_text(tabs[0]->toolTip()),
            QStringLiteral("Cámara frigorífica 1\nFuera de rango desde 14:00 (máx 22.0 °C)"));
  EXPECT_EQ(tooltip_text(tabs[1]->toolTip()), QStringLiteral("Cámara frigorífica 2\nDisponible"));

  QMenu* menu = w->header().device_tabs().overflow_menu();
  // Stops the test here, since the lines below dereference the menu.
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(property_of(*menu->actions()[0]), QLatin1String(style_names::HEALTH_GREEN));
  EXPECT_EQ(property_of(*menu->actions()[1]), QLatin1String(style_names::HEALTH_MUTED));
  // A logger never heard has no age, so the state stands without "desde hace".
  EXPECT_EQ(tooltip_text(menu->actions()[1]->toolTip()), QStringLiteral("Obrador\nSin noticias"));
  EXPECT_FALSE(menu->actions()[1]->icon().isNull());

  // The window's own list, for the tray.
  const auto& statuses = w->device_statuses();
  ASSERT_EQ(statuses.size(), 4U);
  // The list has one entry for each logger, tabs and menu alike, in stored order: the first is out
  // of range and the last was never heard.
  EXPECT_EQ(statuses[0].health.kind, Kind::fuera_de_rango);
  EXPECT_EQ(statuses[3].health.kind, Kind::sin_noticias);
}

TEST_F(WindowStateTest, WideTabsShowWholeNames) {
  logger(MAC_A, "Cámara frigorífica 1");
  logger(MAC_B, "Cámara frigorífica 2");
  auto w = window(true);
  w->show();
  // Names are cut by the width a tab gets, so the window is shown and its pending events run
  // before the texts are read.
  QCoreApplication::processEvents();
  const auto tabs = w->header().device_tabs().buttons();
  ASSERT_EQ(tabs.size(), 2U);
  EXPECT_EQ(tabs[0]->text(), QStringLiteral("Cámara frigorífica 1"));
  EXPECT_EQ(tabs[1]->text(), QStringLiteral("Cámara frigorífica 2"));
}

TEST_F(WindowStateTest, ALineSaysWhenAlarmsReachNoOneAndLinksToTheirSetUp) {
  bool reach = false;
  int telegram = 0;
  int mqtt = 0;
  MainWindowCallbacks callbacks;
  // Captured by reference, so changing `reach` later is seen the next time the window asks.
  callbacks.alerts_reach_someone = [&reach] { return reach; };
  callbacks.configure_telegram = [&telegram] { ++telegram; };
  callbacks.configure_mqtt = [&mqtt] { ++mqtt; };
  auto w = window(false, callbacks);
  const QLabel* line = w->notices().line(MainWindow::NOTICE_ALERTS);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(QTextDocumentFragment::fromHtml(line->text()).toPlainText(),
            QStringLiteral("Los avisos no llegan a nadie: configura Telegram o MQTT"));
  EXPECT_EQ(property_of(*line), QLatin1String(style_names::HEALTH_RED));
  // Raises the label's signal as a click on the link would, with the link's target as argument.
  // The const_cast is needed because line() gives a const pointer and signals are not const.
  emit const_cast<QLabel*>(line)->linkActivated(QStringLiteral("telegram"));
  emit const_cast<QLabel*>(line)->linkActivated(QStringLiteral("mqtt"));
  // Lets handling that was queued run before the counters are read.
  QCoreApplication::processEvents();
  EXPECT_EQ(telegram, 1);
  EXPECT_EQ(mqtt, 1);

  reach = true;
  // The refresh asks again and takes the line away, so `line` must not be used from here on. With
  // no line left, the whole notice area hides.
  w->refresh_devices();
  EXPECT_EQ(w->notices().line(MainWindow::NOTICE_ALERTS), nullptr);
  EXPECT_TRUE(w->notices().isHidden());
}

}  // namespace
}  // namespace tarnel

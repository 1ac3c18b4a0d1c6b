// The window's pieces on their own: battery gauge, log view, readings model,
// metric layout and the tab plan.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>
#include <QTextBlock>

#include "foundations/readings.h"
#include "ui/BatteryIndicator.h"
#include "ui/DeviceTabs.h"
#include "ui/LogView.h"
#include "ui/MetricPanels.h"
#include "ui/ReadingsTableModel.h"
#include "ui/UiFonts.h"
#include "ui/style_names.h"
#include "ui/style_property.h"
#include "ui/style_sheet.h"
#include "ui/palette.h"
#include "ui_support.h"

namespace tarnel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks small interface parts one at a time, mostly by feeding them a value and reading back what
// they show. The battery and tab checks are table-driven: a case struct, a printer for it and a
// list of values with the expected result. Widgets are built under a fixture that first creates
// the Qt application, while the pure calculations do without it. Log checks read the document back
// line by line, and readings go from a tree of samples through rows_for to the displayed texts.
// For the tabs, the result of plan is the input of fit, which then trims it to a width.
class WidgetTest : public ::testing::Test {
 protected:
  WidgetTest() { test::ensure_qt_application(); }
};

struct LevelCase {
  // An empty value means that no reading has arrived. The level is then empty too, which is not
  // the same as level 0.
  std::optional<std::int64_t> adc;
  std::optional<int> level;
};

// GoogleTest finds this printer by argument-dependent lookup, so it must stay in the namespace of
// the struct. It names the failing case by its reading.
void PrintTo(const LevelCase& c, std::ostream* out) {
  *out << (c.adc ? std::to_string(*c.adc) : std::string("no reading"));
}

class BatteryLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(BatteryLevelTest, FromTheRawReading) {
  EXPECT_EQ(BatteryIndicator::level_from_adc(GetParam().adc), GetParam().level);
}

// The steps are at 175, 185 and 195, and each is tested on both sides: 174 gives 0 and 175 gives
// 1, 184 gives 1 and 185 gives 2, 194 gives 2 and 195 gives 3. Readings outside a byte do not
// fail: -5 counts as the lowest level and 4000 as the highest.
INSTANTIATE_TEST_SUITE_P(Readings, BatteryLevelTest,
                         ::testing::Values(LevelCase{174, 0}, LevelCase{175, 1}, LevelCase{184, 1}, LevelCase{185, 2},
                                           LevelCase{194, 2}, LevelCase{195, 3}, LevelCase{0, 0}, LevelCase{255, 3},
                                           LevelCase{4000, 3}, LevelCase{-5, 0},
                                           LevelCase{std::nullopt, std::nullopt}));

// What the gauge draws: the outline colour and which of the three segments are filled.
struct DrawCase {
  std::optional<std::int64_t> adc;
  QRgb outline;
  std::array<bool, 3> filled;
};

void PrintTo(const DrawCase& c, std::ostream* out) {
  *out << (c.adc ? std::to_string(*c.adc) : std::string("no reading"));
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one that WidgetTest already has.
class BatteryDrawingTest : public WidgetTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(BatteryDrawingTest, SegmentsFollowTheLevel) {
  const QColor background(0xFF, 0xFF, 0xFF);
  BatteryIndicator battery(nullptr, background);
  battery.set_adc(GetParam().adc);
  QImage image(BatteryIndicator::WIDTH, BatteryIndicator::HEIGHT, QImage::Format_ARGB32);
  // Black is none of the expected colours, so a sampled pixel that the widget did not paint makes
  // the test fail.
  image.fill(Qt::black);
  battery.render(&image);

  const QRgb outline = GetParam().outline;
  // Row 13 is the middle of a gauge 26 pixels high, where the side, the inside, the segments and
  // the terminal can all be sampled.
  EXPECT_EQ(image.pixel(2, 13), outline) << "left edge of the body";
  EXPECT_EQ(image.pixel(20, 3), outline) << "top edge of the body";
  EXPECT_EQ(image.pixel(46, 13), outline) << "terminal";
  EXPECT_EQ(image.pixel(4, 13), background.rgb()) << "inside the body";
  for (int index = 0; index < 3; ++index) {
    const QRgb expected = GetParam().filled[static_cast<std::size_t>(index)] ? outline : background.rgb();
    // Segments repeat every 12 pixels from x = 6, and the sample is taken 4 pixels inside: x = 10,
    // 22 and 34.
    EXPECT_EQ(image.pixel(6 + 12 * index + 4, 13), expected) << "segment " << index;
  }
}

// No reading and a reading of 0 both leave the three segments empty; only the outline colour tells
// them apart.
INSTANTIATE_TEST_SUITE_P(Levels, BatteryDrawingTest,
                         ::testing::Values(DrawCase{std::nullopt, qRgb(0xA5, 0xAD, 0xA8), {false, false, false}},
                                           DrawCase{0, qRgb(0xCA, 0x3B, 0x34), {false, false, false}},
                                           DrawCase{180, qRgb(0xD6, 0x84, 0x24), {true, false, false}},
                                           DrawCase{190, qRgb(0x9B, 0x8B, 0x27), {true, true, false}},
                                           DrawCase{255, qRgb(0x3E, 0x9B, 0x5F), {true, true, true}}));

// The style sheet matches the result's property only when the line is
// polished: each change of outcome must show in its colour, and back.
TEST_F(WidgetTest, AResultLineTakesTheColourOfEachOutcome) {
  QWidget dialog;
  dialog.setStyleSheet(tarnel_style_sheet(UiFonts()));
  // Declared after its parent, so it is destroyed first and leaves the parent's list of children.
  // In the other order the parent would delete an object that lives on the stack.
  QLabel line(&dialog);
  line.setObjectName(style_names::MQTT_RESULT);
  dialog.show();
  const auto colour = [&] { return line.palette().color(QPalette::WindowText); };
  // The sequence covers a change to green, a repeated outcome and the change back to red.
  for (const bool error : {true, false, false, true}) {
    show_result(line, QStringLiteral("resultado"), error);
    EXPECT_EQ(result_is_error(line), error);
    EXPECT_EQ(colour(), palette::to_qcolor(error ? palette::RED : palette::GREEN)) << error;
  }
}

TEST_F(WidgetTest, BatteryKeepsItsFixedSize) {
  BatteryIndicator battery(nullptr, Qt::white);
  // The drawing test samples fixed pixels, so a change of this size means new coordinates there.
  EXPECT_EQ(battery.size(), QSize(50, 26));
  EXPECT_EQ(battery.focusPolicy(), Qt::NoFocus);
}

// Texts of the view, one per line.
std::vector<QString> lines(const LogView& view) {
  // A block is one line of the document, so an entry with line breaks gives several. An empty
  // document still has one empty block, which is why the clearing test looks at toPlainText()
  // instead.
  std::vector<QString> out;
  for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
    out.push_back(block.text());
  }
  return out;
}

QString without_time(const QString& line) {
  // Anchored at the start, so only a leading stamp is removed. A line without one, such as the
  // second line of an entry, comes back unchanged.
  static const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] "));
  QString text = line;
  return text.remove(stamp);
}

TEST_F(WidgetTest, LogEntriesCarryTheTimeOfDayInMilliseconds) {
  LogView view;
  view.log(QStringLiteral("FIN"));
  const auto all = lines(view);
  ASSERT_EQ(all.size(), 1U);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] FIN$")).match(all[0]).hasMatch())
      << all[0].toStdString();
}

TEST_F(WidgetTest, TheEntryPastTwoThousandTrimsTheFirstLine) {
  LogView view;
  // Fills the view exactly to its limit: at 2000 entries nothing has been trimmed and the first is
  // still in front.
  for (int i = 1; i <= LogView::MAX_VISIBLE_LOG_LINES; ++i) {
    view.log(QStringLiteral("linea %1").arg(i));
  }
  EXPECT_EQ(view.visible_log_lines(), 2000);
  EXPECT_EQ(without_time(lines(view).front()), QStringLiteral("linea 1"));

  view.log(QStringLiteral("linea 2001"));
  const auto all = lines(view);
  EXPECT_EQ(view.visible_log_lines(), 2000);
  ASSERT_EQ(all.size(), 2000U);
  EXPECT_EQ(without_time(all.front()), QStringLiteral("linea 2"));
  EXPECT_EQ(without_time(all.back()), QStringLiteral("linea 2001"));
}

TEST_F(WidgetTest, AnEntryWithLineBreaksCountsOnceAndATrimCutsLines) {
  LogView view;
  view.log(QStringLiteral("uno\ndos\ntres"));
  EXPECT_EQ(view.visible_log_lines(), 1);
  for (int i = 0; i < LogView::MAX_VISIBLE_LOG_LINES; ++i) {
    view.log(QStringLiteral("x"));
  }
  // One entry too many: one line goes, the rest of the first entry stays.
  EXPECT_EQ(view.visible_log_lines(), 2000);
  const auto all = lines(view);
  // The first entry takes 3 lines and the others 2000, 2003 in all. The 2001st entry removes one
  // line, which leaves 2002 lines although the count says 2000.
  EXPECT_EQ(all.size(), 2002U);
  EXPECT_EQ(all[0], QStringLiteral("dos"));
}

TEST_F(WidgetTest, LimpiarLogEmptiesTheViewAndRestartsTheCount) {
  LogView view;
  for (int i = 0; i < 5; ++i) {
    view.log(QStringLiteral("linea"));
  }
  const auto actions = view.context_menu().actions();
  ASSERT_EQ(actions.size(), 1);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("Limpiar log"));
  actions[0]->trigger();
  EXPECT_EQ(view.visible_log_lines(), 0);
  EXPECT_TRUE(view.toPlainText().isEmpty());
  view.log(QStringLiteral("otra"));
  // Five entries came before the clearing, so a count that had not been reset would be 6 here.
  EXPECT_EQ(view.visible_log_lines(), 1);
  EXPECT_EQ(lines(view).size(), 1U);
}

TEST_F(WidgetTest, TypedTextIsNotCounted) {
  LogView view;
  view.log(QStringLiteral("a"));
  // Goes past log(), the call that counts, so the text appears but the number stays.
  view.appendPlainText(QStringLiteral("typed by the user"));
  EXPECT_EQ(view.visible_log_lines(), 1);
}

// Sets the raw values and the floats derived from them together, so that the two agree. In the
// rows below, raw 2816 reads as 22.0ºC and the fixed humidity 4550 as 45.5%.
DatoT sample(std::int32_t raw, std::int64_t time, bool real, bool mark = false) {
  DatoT d;
  d.temperatura = raw;
  d.temperatura_float = temperature_to_float(raw);
  d.timestamp = time;
  d.timestamp_real = real;
  d.timestamp_marca_nuevo_periodo = mark;
  d.humedad = 4550;
  d.humedad_float = humedad_to_float(4550);
  d.tiene_humedad_flag = true;
  return d;
}

constexpr std::int64_t T = 1742216400;  // 17/03/2025 14:00:00 in Madrid

TEST_F(WidgetTest, ReadingRowsAreTheNewestThousandVisibleSamplesOldestFirst) {
  DatosTree tree;
  for (std::int64_t p = 0; p <= 1500; ++p) {
    tree.agregar_dato(sample(2816, T + 60 * p, true), p);
  }
  // 32767 is 0x7FFF, which is shown as a sensor error. The time is not real, so the date cell
  // stays empty, yet the sample still takes one of the thousand rows.
  tree.agregar_dato(sample(32767, -2, false, true), 1501);

  const auto rows = ReadingsTableModel::rows_for(tree);
  ASSERT_EQ(rows.size(), 1000U);
  // Positions run from 0 to 1501, so the newest thousand begin at 502. That is 502 minutes, or 8 h
  // 22 min, after 14:00: 22:22.
  EXPECT_THAT(rows.front(), ElementsAre(QStringLiteral("17/03/2025 22:22:00"), QStringLiteral("22.0ºC"),
                                        QStringLiteral("45.5%"), QStringLiteral("Sí"), QStringLiteral("No")));
  EXPECT_EQ(rows.back()[0], QString());
  EXPECT_TRUE(rows.back()[1].startsWith(QStringLiteral("Error sensor 0x7FFF")));
  EXPECT_EQ(rows.back()[3], QStringLiteral("No"));
  EXPECT_EQ(rows.back()[4], QStringLiteral("Sí"));
}

TEST_F(WidgetTest, TheReservedFirstSampleIsNotAReadingRow) {
  DatosTree tree;
  for (std::int64_t p = 0; p < 3; ++p) {
    tree.agregar_dato(sample(2816 + static_cast<std::int32_t>(p), T + 60 * p, true), p);
  }
  const auto rows = ReadingsTableModel::rows_for(tree);
  ASSERT_EQ(rows.size(), 2U);
  // Position 0 is left out, so the first row is position 1, one minute after T.
  EXPECT_EQ(rows[0][0], QStringLiteral("17/03/2025 14:01:00"));
}

TEST_F(WidgetTest, ReadingsModelHeadingsAndAlignment) {
  ReadingsTableModel model;
  std::vector<QString> headings;
  for (int c = 0; c < model.columnCount(); ++c) {
    headings.push_back(model.headerData(c, Qt::Horizontal).toString());
  }
  EXPECT_THAT(headings,
              ElementsAre(QStringLiteral("Fecha-Hora"), QStringLiteral("Temperatura / diagnóstico"),
                          QStringLiteral("Humedad"), QStringLiteral("TS real"), QStringLiteral("Marca de periodo")));
  model.set_rows({ReadingsTableModel::Row{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                          QStringLiteral("Sí"), QStringLiteral("No")}});
  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("b"));
  EXPECT_EQ(model.data(model.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>(),
            Qt::AlignLeft | Qt::AlignVCenter);
  // The model has one row. Asking for row 5 must give an invalid QVariant and not read past the
  // end.
  EXPECT_FALSE(model.data(model.index(5, 1)).isValid());
  model.clear();
  EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(WidgetTest, MetricLayoutSwitchesAndComesBack) {
  MetricPanels panels;
  panels.resize(500, 200);
  panels.show();
  // Measured while both panels are visible, to be compared once the humidity panel has been hidden
  // and shown again.
  const int both_width = panels.temperature_panel().width();

  panels._configure_metric_layout(false);
  // Lays the panels out at once. Otherwise the width would be the old one until the event loop
  // handled the layout request.
  panels.layout()->activate();
  EXPECT_TRUE(panels.humidity_panel().isHidden());
  EXPECT_EQ(panels.temperature_panel().width(), 500);

  panels._configure_metric_layout(true);
  panels.layout()->activate();
  EXPECT_FALSE(panels.humidity_panel().isHidden());
  EXPECT_EQ(panels.temperature_panel().width(), both_width);
  // The 6-pixel gap on each side of the middle.
  EXPECT_EQ(panels.humidity_panel().x() - (panels.temperature_panel().x() + both_width), 12);
}

TEST(DeviceTabPlan, ShowsAllUpToThreeThenTwoPlusTheSelected) {
  using P = DeviceTabs::Plan;
  // Beyond three loggers two tabs remain: the first two, or the first and the selected one if that
  // lies further along. So plan(4, 3) shows 0 and 3 and hides 1 and 2, and no selection is treated
  // like one of the first two.
  const auto plan = [](std::size_t count, std::optional<std::size_t> selected) {
    const P p = DeviceTabs::plan(count, selected);
    return std::make_pair(p.tabs, p.hidden);
  };
  EXPECT_THAT(plan(0, std::nullopt).first, IsEmpty());
  EXPECT_THAT(plan(3, 2).first, ElementsAre(0, 1, 2));
  EXPECT_THAT(plan(3, 2).second, IsEmpty());
  EXPECT_THAT(plan(4, 3).first, ElementsAre(0, 3));
  EXPECT_THAT(plan(4, 3).second, ElementsAre(1, 2));
  EXPECT_THAT(plan(5, 1).first, ElementsAre(0, 1));
  EXPECT_THAT(plan(5, 1).second, ElementsAre(2, 3, 4));
  EXPECT_THAT(plan(5, 0).first, ElementsAre(0, 1));
  EXPECT_THAT(plan(6, std::nullopt).second, ElementsAre(2, 3, 4, 5));
}

struct FitCase {
  std::string label;
  std::size_t count;
  std::optional<std::size_t> selected;
  // Width in pixels for the tabs and the overflow button together. Between them, tabs and hidden
  // hold each index below count exactly once, in ascending order.
  int available;
  std::vector<std::size_t> tabs;
  std::vector<std::size_t> hidden;
};

void PrintTo(const FitCase& c, std::ostream* out) { *out << c.label; }

class DeviceTabFitTest : public ::testing::TestWithParam<FitCase> {};

// Tabs 100 pixels wide, 4 apart; the button is 60 wide with one digit.
TEST_P(DeviceTabFitTest, TabsGiveWayToTheOverflowButton) {
  const auto& c = GetParam();
  // Widths come in through functions, so no fonts or real tabs are needed. The button's width
  // depends on how many are hidden and has to be asked again whenever a tab goes.
  const auto fitted = DeviceTabs::fit(
      DeviceTabs::plan(c.count, c.selected), c.selected, c.available, [](std::size_t) { return 100; },
      [](std::size_t hidden) { return hidden < 10 ? 60 : 68; }, 4);
  EXPECT_EQ(fitted.tabs, c.tabs);
  EXPECT_EQ(fitted.hidden, c.hidden);
}

// Two tabs and the button need 100 + 4 + 100 + 4 + 60 = 268, so at 267 one tab goes, the
// unselected one. Three tabs without a button need 308; at 307 one is hidden and the button
// appears. With 12 loggers, hiding one of the two planned tabs leaves 11 in the menu, the button
// takes 68, and one tab fits in 172. If a tab and the button do not fit together, even the
// selected logger goes to the menu.
INSTANTIATE_TEST_SUITE_P(
    Widths, DeviceTabFitTest,
    ::testing::Values(FitCase{"room_for_all", 5, 1, 268, {0, 1}, {2, 3, 4}},
                      FitCase{"one_tab_goes", 5, 1, 267, {1}, {0, 2, 3, 4}},
                      FitCase{"unselected_goes_first", 5, 0, 200, {0}, {1, 2, 3, 4}},
                      FitCase{"selected_from_the_menu_kept", 5, 3, 200, {3}, {0, 1, 2, 4}},
                      FitCase{"only_the_button", 5, 3, 100, {}, {0, 1, 2, 3, 4}},
                      FitCase{"no_room_at_all", 5, 3, 10, {}, {0, 1, 2, 3, 4}},
                      FitCase{"three_fit", 3, 0, 308, {0, 1, 2}, {}},
                      FitCase{"three_need_a_menu", 3, 0, 307, {0, 1}, {2}},
                      FitCase{"two_digit_count", 12, 0, 100 + 4 + 68, {0}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
                      FitCase{"none", 0, std::nullopt, 0, {}, {}}),
    [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace tarnel

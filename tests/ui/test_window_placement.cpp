// Window placement: the state file read and merged, centring, the exact first
// position, dragging, minimising and restoring with and without a tray, the
// tray's menu, and the position saved at close.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <QCoreApplication>

#include "action_support.h"
#include "support/TempDir.h"
#include "support/file_bytes.h"
#include "ui/WindowPlacement.h"
#include "ui/WindowStateFile.h"
#include "ui_support.h"

namespace tarnel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks how a window's place is kept and restored, first the state file on its own and then the
// placement of a real window. The file tests write raw contents and compare positions or exact
// bytes, which fixes both what is accepted and how it is laid out. The placement tests supply the
// screen size, the presence of a tray and the log themselves, so the desktop they run on does not
// decide those. They follow the program's order: initial geometry, first showing, moves or
// minimising, and the save at the close. Which position is saved depends on whether the window is
// visible, minimised, hidden or not yet shown.
void write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// ---- The state file ----------------------------------------------------------

struct ReadCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores, and must
  // be unique in the list.
  std::string label;
  std::string content;
  // Empty when the content gives no usable position. One bad coordinate is enough for that; no
  // half position is returned.
  std::optional<QPoint> position;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.label; }

class StateFileReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(StateFileReadTest, TakesWholeNumbersOnly) {
  test::TempDir dir;
  const WindowStateFile file(dir / "window_state.json");
  write(file.path(), GetParam().content);
  EXPECT_EQ(file.read_position("usuario"), GetParam().position);
}

// Number fractions are cut towards zero, so -3.9 gives -3 and not -4. A text must hold a whole
// number, with spaces around it allowed: " -7 " is taken and "4.5" is not. 1e20 is refused because
// it does not fit a coordinate. A bad UTF-8 byte outside the mode's own member still makes the
// whole file unreadable.
INSTANTIATE_TEST_SUITE_P(
    Contents, StateFileReadTest,
    ::testing::Values(ReadCase{"integers", R"({"usuario": {"x": 660, "y": 300}})", QPoint(660, 300)},
                      ReadCase{"negative", R"({"usuario": {"x": -1500, "y": 200}})", QPoint(-1500, 200)},
                      ReadCase{"fractions_truncated", R"({"usuario": {"x": 12.7, "y": -3.9}})", QPoint(12, -3)},
                      ReadCase{"digit_texts", R"({"usuario": {"x": "42", "y": " -7 "}})", QPoint(42, -7)},
                      ReadCase{"other_mode_only", R"({"debug": {"x": 1, "y": 2}})", std::nullopt},
                      ReadCase{"a_list", R"([{"x": 1, "y": 2}])", std::nullopt},
                      ReadCase{"not_json", "usuario: 1, 2", std::nullopt}, ReadCase{"empty", "", std::nullopt},
                      ReadCase{"member_not_object", R"({"usuario": [1, 2]})", std::nullopt},
                      ReadCase{"no_y", R"({"usuario": {"x": 1}})", std::nullopt},
                      ReadCase{"fraction_text", R"({"usuario": {"x": "4.5", "y": 1}})", std::nullopt},
                      ReadCase{"nan", R"({"usuario": {"x": NaN, "y": 1}})", std::nullopt},
                      ReadCase{"beyond_pixels", R"({"usuario": {"x": 1e20, "y": 1}})", std::nullopt},
                      ReadCase{"boolean", R"({"usuario": {"x": true, "y": 1}})", std::nullopt},
                      ReadCase{"bad_utf8", "{\"usuario\": {\"x\": 1, \"y\": 2}, \"n\": \"\xff\"}", std::nullopt}),
    [](const auto& info) { return info.param.label; });

TEST(StateFile, NoFileMeansNoPosition) {
  test::TempDir dir;
  EXPECT_FALSE(WindowStateFile(dir / "window_state.json").read_position("usuario"));
  // A folder by the file's name opens but cannot be read: no position either.
  std::filesystem::create_directories(dir / "window_state.json");
  EXPECT_FALSE(WindowStateFile(dir / "window_state.json").read_position("usuario"));
}

TEST(StateFile, AddingAModeKeepsTheOthersFirstAndTheTextUnescaped) {
  test::TempDir dir;
  const WindowStateFile file(dir / "window_state.json");
  write(file.path(), R"({"debug": {"x": 410, "y": 180}, "nota": "cámara fría"})");
  ASSERT_TRUE(file.save_position("usuario", QPoint(660, 300)));
  // The exact bytes count: two spaces of indentation, no line break at the end, and the accented
  // letters written as they are.
  EXPECT_EQ(test::file_bytes(file.path()),
            "{\n  \"debug\": {\n    \"x\": 410,\n    \"y\": 180\n  },\n  \"nota\": \"cámara fría\",\n"
            "  \"usuario\": {\n    \"x\": 660,\n    \"y\": 300\n  }\n}");
}

TEST(StateFile, RewritingAModeReplacesItInPlace) {
  test::TempDir dir;
  const WindowStateFile file(dir / "window_state.json");
  ASSERT_TRUE(file.save_position("usuario", QPoint(1, 2)));
  ASSERT_TRUE(file.save_position("debug", QPoint(3, 4)));
  ASSERT_TRUE(file.save_position("usuario", QPoint(-1500, 200)));
  // Here "usuario" stays ahead of "debug", which a writer that sorts its keys would turn round.
  // The rewritten mode keeps its place and is not moved to the end.
  EXPECT_EQ(test::file_bytes(file.path()),
            "{\n  \"usuario\": {\n    \"x\": -1500,\n    \"y\": 200\n  },\n"
            "  \"debug\": {\n    \"x\": 3,\n    \"y\": 4\n  }\n}");
  EXPECT_EQ(file.read_position("usuario"), QPoint(-1500, 200));
  // Nothing but the file is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(StateFile, AListOrGarbageIsReplacedByAnObject) {
  test::TempDir dir;
  const WindowStateFile file(dir / "window_state.json");
  for (const std::string before : {"[1, 2, 3]", "no es json"}) {
    write(file.path(), before);
    // Content that is no object has no members to keep, so the save succeeds and starts from an
    // empty object.
    ASSERT_TRUE(file.save_position("usuario", QPoint(5, 6)));
    EXPECT_EQ(test::file_bytes(file.path()), "{\n  \"usuario\": {\n    \"x\": 5,\n    \"y\": 6\n  }\n}") << before;
  }
}

TEST(StateFile, AHugeOrDeeplyNestedFileIsRefusedLoggedAndReplacedAtTheClose) {
  test::TempDir dir;
  std::vector<std::string> lines;
  const WindowStateFile file(dir / "window_state.json", [&](const std::string& line) { lines.push_back(line); });
  // 150,000 brackets overflowed the stack of a recursive parser; a closed
  // nesting would overflow the writer that keeps the other keys.
  const std::string nested = R"({"debug": {"x": 1, "y": 2}, "z": )" + std::string(150000, '[') +
                             std::string(150000, ']') + "}";
  // Valid and flat, with a position that could be read; the filler alone takes it past 2 MiB, so
  // the size is what counts.
  const std::string huge = R"({"usuario": {"x": 1, "y": 2}, "relleno": ")" + std::string(2 * 1024 * 1024, 'a') + "\"}";
  for (const std::string& before : {nested, huge}) {
    // One WindowStateFile serves both rounds and adds to the same list, so the list must be
    // emptied for the count of one to hold.
    lines.clear();
    write(file.path(), before);
    EXPECT_FALSE(file.read_position("usuario"));
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_THAT(lines.front(), ::testing::StartsWith("Estado de la ventana no leido: " + file.path().string() + " "));
    ASSERT_TRUE(file.save_position("usuario", QPoint(5, 6)));
    // Since the file was refused, none of its members is carried over: "debug" and "relleno" are
    // gone and only the new position remains.
    EXPECT_EQ(test::file_bytes(file.path()), "{\n  \"usuario\": {\n    \"x\": 5,\n    \"y\": 6\n  }\n}");
  }
}

TEST(StateFile, AFailedWriteLeavesTheOldFile) {
  test::TempDir dir;
  // The folder is gone: nothing can be written beside the file.
  const WindowStateFile missing(dir / "no-existe" / "window_state.json");
  EXPECT_FALSE(missing.save_position("usuario", QPoint(5, 6)));

  // The state file's name is taken by a folder.
  std::filesystem::create_directories(dir / "window_state.json" / "dentro");
  EXPECT_FALSE(WindowStateFile(dir / "window_state.json").save_position("usuario", QPoint(5, 6)));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "window_state.json" / "dentro"));
}

// ---- Placement ---------------------------------------------------------------

class PlacementTest : public ::testing::Test {
 protected:
  PlacementTest() { test::ensure_qt_application(); }

  // Each call replaces the previous placement, so the returned reference lasts until the next call
  // or the end of the test.
  WindowPlacement& place(const std::string& modo, QSize size, bool tray = false) {
    WindowPlacementOptions options;
    options.modo = modo;
    options.size = size;
    options.state_file = dir / "window_state.json";
    options.log_threadsafe = [this](const std::string& line) { log.add(line); };
    options.on_close = [this] { ++closes; };
    // A fixed screen makes the centred positions predictable on whatever machine runs the test.
    options.screen_size = [] { return QSize(1920, 1080); };
    // The flag is captured by value because the function is kept in the options and called after
    // place() has returned.
    options.tray_available = [tray] { return tray; };
    placement = std::make_unique<WindowPlacement>(window, options);
    return *placement;
  }

  static void settle() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
    }
  }

  test::TempDir dir;
  // Without a frame, pos() is the corner of the window itself, so positions can be compared
  // exactly with no title bar or border in between.
  QWidget window{nullptr, Qt::Window | Qt::FramelessWindowHint};
  test::Recorder log;
  int closes = 0;
  // Declared last and therefore destroyed first, while the window, the log and the counter that it
  // refers to still exist.
  std::unique_ptr<WindowPlacement> placement;
};

struct CentreCase {
  std::string modo;
  QSize size;
  QPoint position;
};

void PrintTo(const CentreCase& c, std::ostream* out) { *out << c.modo; }

class CentreTest : public PlacementTest, public ::testing::WithParamInterface<CentreCase> {};

TEST_P(CentreTest, WithoutAFileTheWindowIsCentredOnTheScreen) {
  auto& p = place(GetParam().modo, GetParam().size);
  p._apply_initial_geometry();
  EXPECT_EQ(window.size(), GetParam().size);
  EXPECT_EQ(window.pos(), GetParam().position);
  // The position counts as the last one as soon as the geometry is applied, before the window has
  // been shown.
  EXPECT_EQ(p.last_window_position(), GetParam().position);
  p._show_initial_window();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.pos(), GetParam().position);
}

// Half of what the screen leaves over on each axis: (1920 - 600) / 2 = 660 and (1080 - 480) / 2 =
// 300 for "usuario", (1920 - 1100) / 2 = 410 and (1080 - 720) / 2 = 180 for "debug".
INSTANTIATE_TEST_SUITE_P(Modes, CentreTest,
                         ::testing::Values(CentreCase{"usuario", QSize(600, 480), QPoint(660, 300)},
                                           CentreCase{"debug", QSize(1100, 720), QPoint(410, 180)}),
                         [](const auto& info) { return info.param.modo; });

TEST_F(PlacementTest, ASavedPositionLeftOfTheMainScreenIsAppliedExactlyWhenShown) {
  write(dir / "window_state.json", R"({"usuario": {"x": -1500, "y": 200}})");
  auto& p = place("usuario", QSize(600, 480));
  p._apply_initial_geometry();
  // Until the first showing the negative x is held at 0. The exact value is kept aside and applied
  // by _show_initial_window().
  EXPECT_EQ(window.pos(), QPoint(0, 200));
  p._show_initial_window();
  EXPECT_EQ(window.pos(), QPoint(-1500, 200));
  // Shown once only.
  window.move(10, 10);
  p._show_initial_window();
  EXPECT_EQ(window.pos(), QPoint(10, 10));
}

TEST_F(PlacementTest, TheHeaderDragsTheWindowByThePressOffset) {
  auto& p = place("usuario", QSize(600, 480));
  p._apply_initial_geometry();
  p._show_initial_window();
  p._drag_window(QPoint(10, 10));  // no press yet
  EXPECT_EQ(window.pos(), QPoint(660, 300));
  // The press lies 40 to the right of and 100 below the corner at (660, 300). Moving the pointer
  // to (500, 250) keeps that offset and puts the corner at (460, 150).
  p._start_window_drag(QPoint(700, 400));
  p._drag_window(QPoint(500, 250));
  EXPECT_EQ(window.pos(), QPoint(460, 150));
  EXPECT_EQ(p.last_window_position(), QPoint(460, 150));
}

TEST_F(PlacementTest, WithoutATrayOneLineIsLoggedAndMinimisingGoesToTheTaskbar) {
  auto& p = place("usuario", QSize(600, 480), false);
  p._apply_initial_geometry();
  p._show_initial_window();
  EXPECT_THAT(log.lines(), ElementsAre(TEXTO_SIN_TRAY));
  EXPECT_EQ(p.tray(), nullptr);
  // A tool window usually has no taskbar button, so with no tray either there would be no way back
  // after minimising.
  EXPECT_FALSE(window.windowFlags().testFlag(Qt::Tool));

  p.minimize_window();
  EXPECT_TRUE(window.isMinimized());
  p.restore_window();
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.pos(), QPoint(660, 300));
}

TEST_F(PlacementTest, WithATrayMinimisingHidesAndTheTrayRestores) {
  auto& p = place("usuario", QSize(600, 480), true);
  p._apply_initial_geometry();
  p._show_initial_window();
  EXPECT_THAT(log.lines(), IsEmpty());
  ASSERT_NE(p.tray(), nullptr);
  EXPECT_EQ(p.tray()->icon().toolTip(), QStringLiteral("Tarnel"));
  EXPECT_FALSE(p.tray()->icon().icon().isNull());
  std::vector<std::string> entries;
  for (const QAction* action : p.tray()->menu().actions()) {
    // The entries that belong to loggers are absent while no status has been shown, so only the
    // fixed ones are expected.
    if (action->isVisible()) {
      entries.push_back(action->isSeparator() ? "---" : action->text().toStdString());
    }
  }
  EXPECT_THAT(entries, ElementsAre("Abrir Tarnel", "---", "Avisos en el escritorio", "---", "Salir"));
  EXPECT_TRUE(p.tray()->desktop_notices_action().isChecked()) << "on by default";
  EXPECT_EQ(p.tray()->menu().defaultAction(), &p.tray()->open_action());

  window.move(100, 120);
  // Records (100, 120) while the window is visible. This is the place it must return to, despite
  // the move made while it is hidden.
  p._remember_window_position();
  p.minimize_window();
  EXPECT_FALSE(window.isVisible());
  // Hidden: a move the window manager reports is not remembered.
  window.move(5, 5);
  p._remember_window_position();

  // A click on the icon restores, from the event loop.
  emit p.tray()->icon().activated(QSystemTrayIcon::Trigger);
  EXPECT_FALSE(window.isVisible());
  settle();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.pos(), QPoint(100, 120));

  p.minimize_window();
  p.tray()->open_action().trigger();
  settle();
  EXPECT_TRUE(window.isVisible());

  p.tray()->quit_action().trigger();
  // Quitting is queued like restoring: the close callback runs in settle(), not inside trigger().
  EXPECT_EQ(closes, 0);
  settle();
  EXPECT_EQ(closes, 1);

  p._remove_tray_icon();
  EXPECT_EQ(p.tray(), nullptr);
}

TEST_F(PlacementTest, ClosingSavesTheWindowsPositionForItsMode) {
  write(dir / "window_state.json", R"({"debug": {"x": 410, "y": 180}})");
  auto& p = place("usuario", QSize(600, 480));
  p._apply_initial_geometry();
  p._show_initial_window();
  // No _remember_window_position() follows, so the save has to ask the window itself for its
  // place.
  window.move(-1500, 200);
  p._save_window_position();
  const WindowStateFile file(dir / "window_state.json");
  EXPECT_EQ(file.read_position("usuario"), QPoint(-1500, 200));
  EXPECT_EQ(file.read_position("debug"), QPoint(410, 180));
  // The opening brace, the line break and two spaces take four characters, so offset 4 means that
  // "debug" is still the first member.
  EXPECT_EQ(test::file_bytes(file.path()).find("\"debug\""), 4U);
}

TEST_F(PlacementTest, AMinimisedWindowsPlaceIsRefusedAndTheLastNormalOneSaved) {
  auto& p = place("usuario", QSize(600, 480));
  p._apply_initial_geometry();
  p._show_initial_window();
  window.move(300, 200);
  p._remember_window_position();
  // Where Windows keeps a minimised window.
  window.move(-32000, -32000);
  p._save_window_position();
  EXPECT_EQ(WindowStateFile(dir / "window_state.json").read_position("usuario"), QPoint(300, 200));

  // One coordinate at -32000 is enough to refuse the place, even though the other looks normal.
  window.move(-32000, 150);
  p._save_window_position();
  EXPECT_EQ(WindowStateFile(dir / "window_state.json").read_position("usuario"), QPoint(300, 200));

  // This move is not remembered before the window is minimised, so the save falls back on (300,
  // 200) and not on (400, 250).
  window.move(400, 250);
  window.showMinimized();
  p._save_window_position();
  EXPECT_EQ(WindowStateFile(dir / "window_state.json").read_position("usuario"), QPoint(300, 200));
}

TEST_F(PlacementTest, ClosingWhileHiddenInTheTraySavesTheHiddenWindowsPlace) {
  auto& p = place("usuario", QSize(600, 480), true);
  p._apply_initial_geometry();
  p._show_initial_window();
  window.move(250, 260);
  // Goes through the placement, unlike the showMinimized() of the test before: with a tray the
  // window is hidden, not minimised, and its place stays usable without a separate call to
  // remember it.
  p.minimize_window();
  p._save_window_position();
  EXPECT_EQ(WindowStateFile(dir / "window_state.json").read_position("usuario"), QPoint(250, 260));
}

TEST_F(PlacementTest, ClosingBeforeTheFirstShowingKeepsTheExactPosition) {
  write(dir / "window_state.json", R"({"usuario": {"x": -1500, "y": 200}})");
  auto& p = place("usuario", QSize(600, 480));
  p._apply_initial_geometry();
  // The window still stands at (0, 200) here, as it has not been shown. Saving that would lose the
  // x of -1500 for the next start.
  p._save_window_position();
  EXPECT_EQ(WindowStateFile(dir / "window_state.json").read_position("usuario"), QPoint(-1500, 200));
}

}  // namespace
}  // namespace tarnel

// Texts of the window computed without widgets: tab labels, the degree
// repair, grouped numbers, the sync progress line and the font fallbacks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "ui/MainWindow.h"
#include "ui/UiFonts.h"
#include "ui/sync_progress_text.h"
#include "ui_support.h"

namespace tarnel {
namespace {

// Checks the functions that turn device names, readings, counters and lists of font families into
// what the window shows, by calling them with literal input and comparing the exact result. The
// parameterised suites share one path: a struct holds input and expectation, PrintTo makes a
// failing case readable, and the TEST_P body takes the case from GetParam(). Progress cases are
// snapshots built by running(), completed() and paused(), so that a row states only what differs.
// The font tests hand UiFonts their own lists of installed families and defaults.
struct CompactCase {
  const char* name;
  const char* expected;
};

// Tabs and line breaks are written as escapes and the name stands in quotes, so that cases
// differing only in blanks can be told apart in a failure. Other bytes pass through one by one,
// which leaves UTF-8 letters intact.
void PrintTo(const CompactCase& c, std::ostream* out) {
  *out << '"';
  for (const char* p = c.name; *p != '\0'; ++p) {
    *out << (*p == '\t' ? "\\t" : *p == '\n' ? "\\n" : std::string(1, *p));
  }
  *out << '"';
}

class CompactNameTest : public ::testing::TestWithParam<CompactCase> {};

// Cut in the middle, so that names that differ at the end stay apart.
TEST_P(CompactNameTest, CutsLongNamesInTheMiddleToTwelveCharacters) {
  EXPECT_EQ(MainWindow::_compact_device_name(QString::fromUtf8(GetParam().name)).toStdString(), GetParam().expected);
}

// Blanks at the ends go first. With a limit of 12, the ellipsis takes one place, the start six and
// the end five: "Cámara frigorífica 1" has 20 characters and gives "Cámara", the ellipsis and "ica
// 1". In "Cámara   de frío" the last five are " frío", whose blank is dropped, so the result has
// 11. A name with nothing left becomes "Tarnel".
INSTANTIATE_TEST_SUITE_P(Names, CompactNameTest,
                         ::testing::Values(CompactCase{"  Cámara frigorífica 2  ", "Cámara…ica 2"},
                                           CompactCase{"Cámara frigorífica 1", "Cámara…ica 1"},
                                           CompactCase{"Congelador 2b", "Congel…or 2b"},
                                           // blanks beside the cut go
                                           CompactCase{"Sala de  estar 3", "Sala d…tar 3"},
                                           CompactCase{"Cámara   de frío", "Cámara…frío"},
                                           CompactCase{"Nevera bar 1", "Nevera bar 1"}, CompactCase{"   ", "Tarnel"},
                                           CompactCase{"", "Tarnel"}, CompactCase{"\tSala\n", "Sala"},
                                           // characters, not bytes: twelve accented letters stay whole
                                           CompactCase{"ñññññññññññá", "ñññññññññññá"},
                                           // a character outside the first plane counts once, and is never split
                                           CompactCase{"Sala 😀 abcdefgh", "Sala 😀…defgh"},
                                           CompactCase{"abcdefghijk😀m", "abcdef…ijk😀m"}));

// Of the places left beside the ellipsis the start gets the odd one: a limit of 4 leaves three,
// two for "ab" and one for "f". A limit of 1 leaves room for the ellipsis alone.
TEST(CompactName, HonoursAnotherLimit) {
  EXPECT_EQ(MainWindow::_compact_device_name(QStringLiteral("abcdef"), 4), QStringLiteral("ab…f"));
  EXPECT_EQ(MainWindow::_compact_device_name(QStringLiteral("abcdef"), 1), QStringLiteral("…"));
}

TEST(CleanTemperature, RepairsBrokenDegreeMarkers) {
  // The sign º is two bytes in UTF-8, and read as Latin-1 they appear as "Âº"; the repair turns
  // the pair back into one sign.
  EXPECT_EQ(MainWindow::_clean_temperature("21.5ÂºC"), "21.5ºC");
  EXPECT_EQ(MainWindow::_clean_temperature("21.5\uFFFDC"), "21.5ºC");
  // Every broken pair is repaired, not just the first or the one before "C".
  EXPECT_EQ(MainWindow::_clean_temperature("-3.25ÂºC ÂºÂº"), "-3.25ºC ºº");
  // Text that is already right passes through unchanged, so cleaning it twice does no harm.
  EXPECT_EQ(MainWindow::_clean_temperature("21.5ºC"), "21.5ºC");
  // A replacement character not before "C" is left alone.
  EXPECT_EQ(MainWindow::_clean_temperature("\uFFFD21"), "\uFFFD21");
  // A missing reading gives an empty text, not a placeholder.
  EXPECT_EQ(MainWindow::_clean_temperature(std::nullopt), "");
}

// Groups of three are counted from the right and the sign stays outside them: 999 needs no stop,
// 1000 is the first to get one, and -1234 becomes "-1.234".
TEST(GroupThousands, PutsFullStopsBetweenGroups) {
  EXPECT_EQ(group_thousands(0), "0");
  EXPECT_EQ(group_thousands(999), "999");
  EXPECT_EQ(group_thousands(1000), "1.000");
  EXPECT_EQ(group_thousands(1234567), "1.234.567");
  EXPECT_EQ(group_thousands(-1234), "-1.234");
}

// 2025-03-04 09:15:02 in Madrid.
constexpr std::int64_t kEnd = 1741076102;

// Besides the text, a case fixes the range and position expected of the progress bar; what is both
// the printed form and the source of the test's name.
struct ProgressCase {
  const char* what;
  SyncProgressSnapshot snapshot;
  const char* text;
  std::int64_t maximum;
  std::int64_t value;
};

// A transfer in progress: the first field of progreso is true. The estimate can be set without
// fast mode on purpose, for the case that must ignore it.
SyncProgressSnapshot running(std::int64_t received, std::int64_t total, bool fast = false,
                             std::optional<double> estimate = std::nullopt) {
  SyncProgressSnapshot s;
  s.progreso = {true, received, total};
  s.sesion_activa = true;
  s.modo_rapido = fast;
  s.estimacion = estimate;
  return s;
}

// Finished: nothing is in progress, no session is active and a summary exists. The number in the
// text comes from samples, while received and total only drive the bar, so completed(1500) reads
// 1.500 with the bar at 2000 of 2000.
SyncProgressSnapshot completed(std::int64_t samples, std::int64_t received = 2000, std::int64_t total = 2000) {
  SyncProgressSnapshot s;
  s.progreso = {false, received, total};
  s.resumen = ResumenSincronizacion{test::mac_n(1), samples, kEnd};
  return s;
}

// Differs from completed() in that the session is still active and there is no summary; that is
// what makes the text say paused instead of finished.
SyncProgressSnapshot paused(std::int64_t received, std::int64_t total) {
  SyncProgressSnapshot s;
  s.progreso = {false, received, total};
  s.sesion_activa = true;
  return s;
}

void PrintTo(const ProgressCase& c, std::ostream* out) { *out << c.what; }

class ProgressTest : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressTest, TextAndBar) {
  const auto view = sync_progress_view(GetParam().snapshot);
  EXPECT_EQ(view.text, GetParam().text);
  EXPECT_EQ(view.bar_maximum, GetParam().maximum);
  EXPECT_EQ(view.bar_value, GetParam().value);
}

// Percentages are whole: 12345 of 67890 is 18.18, shown as 18. The estimate of 90 is in seconds,
// and its one and a half minutes are shown as 2. A total of 0 must not be divided by: it gives 0 %
// and a bar from 0 to 1, since a Qt progress bar whose range is 0 to 0 shows a busy animation.
INSTANTIATE_TEST_SUITE_P(
    States, ProgressTest,
    ::testing::Values(
        ProgressCase{"idle", SyncProgressSnapshot{}, "", 1, 0},
        ProgressCase{"page protocol", running(12345, 67890), "Sincronizando: 12.345/67.890 muestras (18 %)", 67890,
                     12345},
        ProgressCase{"fast with estimate", running(12345, 67890, true, 90.0),
                     "Sincronizando: 12.345/67.890 muestras (18 %) · quedan 2 min", 67890, 12345},
        ProgressCase{"fast without estimate", running(10, 40, true), "Sincronizando: 10/40 muestras (25 %)", 40, 10},
        ProgressCase{"pages ignore an estimate", running(10, 40, false, 90.0), "Sincronizando: 10/40 muestras (25 %)",
                     40, 10},
        ProgressCase{"total still 0", running(0, 0), "Sincronizando: 0/0 muestras (0 %)", 1, 0},
        ProgressCase{"completed, nothing new", completed(0),
                     "Sincronización completada · sin muestras nuevas · 04/03/2025 09:15:02", 2000, 2000},
        ProgressCase{"completed, 1500 samples", completed(1500),
                     "Sincronización completada · 1.500 muestras recibidas · 04/03/2025 09:15:02", 2000, 2000},
        ProgressCase{"interrupted", paused(500, 2000), "Sincronización pausada: 500/2.000 muestras conservadas (25 %)",
                     2000, 500}),
    [](const ::testing::TestParamInfo<ProgressCase>& info) {
      // Test names may hold only letters, digits and underscores, so "completed, 1500 samples"
      // becomes "completed__1500_samples". Two cases must still differ after this replacement,
      // because GoogleTest rejects duplicate names.
      std::string name = info.param.what;
      for (char& c : name) {
        // The cast is needed because isalnum() is undefined for negative values, which a plain
        // char can hold.
        if (!std::isalnum(static_cast<unsigned char>(c))) {
          c = '_';
        }
      }
      return name;
    });

// Both are set, as when a new transfer starts after a finished one; the 3 samples of the old
// summary must not appear.
TEST(Progress, RunningTakesPrecedenceOverTheLastSummary) {
  SyncProgressSnapshot s = running(5, 10);
  s.resumen = ResumenSincronizacion{test::mac_n(1), 3, kEnd};
  EXPECT_EQ(sync_progress_view(s).text, "Sincronizando: 5/10 muestras (50 %)");
}

// The state has an estimate ready from the start. Without fast mode the result must lack it and
// the counter must stay at 0, which shows that it was never asked for rather than read and
// dropped.
TEST(Progress, EstimateIsAskedForOnlyDuringAFastTransfer) {
  test::FixedSyncState state;
  state.estimacion = 90.0;
  state.progreso = {true, 1, 2};
  EXPECT_FALSE(read_sync_progress(state, std::nullopt).estimacion);
  EXPECT_EQ(state.estimaciones_leidas, 0);
  state.rapido = true;
  EXPECT_EQ(read_sync_progress(state, std::nullopt).estimacion, 90.0);
}

// With neither a semibold family nor an icon font in the list, semibold is the regular family with
// a heavier weight, and the minimise button gets an en dash drawn in the text font.
TEST(Fonts, FallBackToTheDefaultFamilyWithTheMissingWeight) {
  const UiFonts fonts(QStringList{QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans Mono")},
                      QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans Mono"));
  EXPECT_EQ(fonts.regular().family, QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(fonts.regular().weight, QFont::Normal);
  EXPECT_EQ(fonts.semibold().family, QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(fonts.semibold().weight, QFont::DemiBold);
  // No light face installed: the big values stay regular.
  EXPECT_EQ(fonts.light().family, QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(fonts.light().weight, QFont::Normal);
  EXPECT_EQ(fonts.mono().family, QStringLiteral("DejaVu Sans Mono"));
  EXPECT_FALSE(fonts.has_icon_font());
  EXPECT_EQ(fonts.minimize_glyph(), QString(QChar(u'\u2013')));
  EXPECT_EQ(fonts.icon().family, QStringLiteral("DejaVu Sans"));
}

// Noto Sans stands last in the list and is not the default, yet it wins: the choice follows an
// order of preference, not the order in which families are installed.
TEST(Fonts, PreferANarrowInstalledFamilyToTheDefault) {
  const UiFonts fonts(QStringList{QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                                  QStringLiteral("Noto Sans")},
                      QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans Mono"));
  EXPECT_EQ(fonts.regular().family, QStringLiteral("Noto Sans"));
  EXPECT_EQ(fonts.semibold().family, QStringLiteral("Noto Sans"));
  EXPECT_EQ(fonts.semibold().weight, QFont::DemiBold);
  EXPECT_EQ(fonts.light().family, QStringLiteral("Noto Sans"));
  EXPECT_EQ(fonts.mono().family, QStringLiteral("DejaVu Sans Mono"));
}

// families is what is installed, light the part of it that has a real light face, and expected the
// family and weight that must come out together.
struct LightCase {
  std::string label;
  QStringList families;
  QStringList light;
  FontFace expected;
};

void PrintTo(const LightCase& c, std::ostream* out) { *out << c.label; }

class LightFaceTest : public ::testing::TestWithParam<LightCase> {};

// The big values' light face: the window's own family first, then another
// family's real light face, else regular; never a weight a family lacks.
TEST_P(LightFaceTest, IsARealLightFaceOrRegular) {
  const UiFonts fonts(GetParam().families, QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans Mono"),
                      GetParam().light);
  EXPECT_EQ(fonts.light().family, GetParam().expected.family);
  EXPECT_EQ(fonts.light().weight, GetParam().expected.weight);
  // Whatever is chosen for the big values, the normal text keeps its weight.
  EXPECT_EQ(fonts.regular().weight, QFont::Normal);
}

// In own_family two families have a light face and the window's own, Noto Sans, wins. With no
// light face at all the result is Liberation Sans at normal weight. Segoe UI Light is chosen ahead
// of Open Sans and asked for at normal weight, because there the family itself is the light face.
INSTANTIATE_TEST_SUITE_P(
    Faces, LightFaceTest,
    ::testing::Values(
        LightCase{"own_family", {"Liberation Sans", "Noto Sans", "Open Sans"}, {"Noto Sans", "Open Sans"},
                  {"Noto Sans", QFont::Light}},
        LightCase{"open_sans_beside_liberation", {"Liberation Sans", "Open Sans"}, {"Open Sans"},
                  {"Open Sans", QFont::Light}},
        LightCase{"noto_light_beside_liberation", {"Liberation Sans", "Noto Sans"}, {"Noto Sans"},
                  {"Noto Sans", QFont::Light}},
        LightCase{"only_thin_faces_elsewhere", {"Liberation Sans", "DejaVu Sans"}, {}, {"Liberation Sans", QFont::Normal}},
        LightCase{"segoe_light", {"Segoe UI", "Segoe UI Light", "Open Sans"}, {"Open Sans"},
                  {"Segoe UI Light", QFont::Normal}}),
    [](const auto& info) { return info.param.label; });

// None of the defaults passed here may appear in the results, as an installed Segoe or Consolas
// family is found for each role.
TEST(Fonts, UseTheSegoeFamiliesWhenInstalled) {
  const UiFonts fonts(
      QStringList{QStringLiteral("Segoe UI"), QStringLiteral("Segoe UI Semibold"), QStringLiteral("Segoe UI Light"),
                  QStringLiteral("Consolas"), QStringLiteral("Segoe Fluent Icons")},
      QStringLiteral("Arial"), QStringLiteral("Courier New"));
  EXPECT_EQ(fonts.regular().family, QStringLiteral("Segoe UI"));
  EXPECT_EQ(fonts.semibold().family, QStringLiteral("Segoe UI Semibold"));
  // The family is semibold by itself, so no extra weight is asked for.
  EXPECT_EQ(fonts.semibold().weight, QFont::Normal);
  EXPECT_EQ(fonts.light().family, QStringLiteral("Segoe UI Light"));
  EXPECT_EQ(fonts.mono().family, QStringLiteral("Consolas"));
  EXPECT_TRUE(fonts.has_icon_font());
  EXPECT_EQ(fonts.icon().family, QStringLiteral("Segoe Fluent Icons"));
  EXPECT_EQ(fonts.minimize_glyph(), QString(QChar(u'\uE921')));
}

// Without a separate semibold family the weight is asked of Segoe UI itself, and without Consolas
// the default monospaced family is used. The older icon font serves as well, with the same code
// point for the minimise sign.
TEST(Fonts, SegoeUiAloneLendsItsFamilyToTheOtherWeights) {
  const UiFonts fonts(QStringList{QStringLiteral("Segoe UI"), QStringLiteral("Segoe MDL2 Assets")},
                      QStringLiteral("Arial"), QStringLiteral("Courier New"));
  EXPECT_EQ(fonts.semibold().family, QStringLiteral("Segoe UI"));
  EXPECT_EQ(fonts.semibold().weight, QFont::DemiBold);
  EXPECT_EQ(fonts.mono().family, QStringLiteral("Courier New"));
  EXPECT_EQ(fonts.minimize_glyph(), QString(QChar(u'\uE921')));
}

}  // namespace
}  // namespace tarnel

/*
 * Checks the application's log file on real folders: the format of an entry, appending, rotation
 * by size, writers in several threads, and what happens when the file cannot be opened, is closed
 * or runs out of disk. The tests write through the log and read the files back as bytes, cut into
 * lines and then into texts. The rotation test computes the length of an entry itself, so its
 * limits hold whatever the calling thread is named. In each test the folder is declared before the
 * log, so the log is destroyed first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "foundations/thread_names.h"
#include "foundations/time_texts.h"
#include "shell/AppFileLog.h"
#include "support/TempDir.h"
#ifndef _WIN32
#include "support/TmpfsPequeno.h"
#endif
#include "support/file_bytes.h"

namespace tarnel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Windows programs end lines as Notepad expects.
#ifdef _WIN32
constexpr std::string_view FIN_DE_LINEA = "\r\n";
#else
constexpr std::string_view FIN_DE_LINEA = "\n";
#endif

// The lines without their ends; a line ended otherwise keeps what it has, so
// that a comparison shows it.
std::vector<std::string> lineas(const std::filesystem::path& ruta) {
  std::vector<std::string> out;
  const std::string texto = test::file_bytes(ruta);
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    // The search is for the platform's exact line end, so a stray "\r" or a lone "\n" stays inside
    // a line instead of being forgiven.
    const auto fin = texto.find(FIN_DE_LINEA, inicio);
    if (fin == std::string::npos) {
      out.push_back(texto.substr(inicio));
      break;
    }
    out.push_back(texto.substr(inicio, fin - inicio));
    inicio = fin + FIN_DE_LINEA.size();
  }
  return out;
}

// The text after "] " of each line.
std::vector<std::string> textos(const std::filesystem::path& ruta) {
  std::vector<std::string> out;
  for (const auto& linea : lineas(ruta)) {
    // The first "] " closes the thread name, so a later one inside the text is kept. Each line
    // must have a stamp; the second line of a two-line entry has none and is not for this
    // function.
    out.push_back(linea.substr(linea.find("] ") + 2));
  }
  return out;
}

// Length of an entry written by the calling thread: stamp, blank, [name], blank, text, line end.
std::uint64_t largo_entrada(const std::string& texto) {
  // With a thread name of n characters, "entrada 00" gives 23 + 1 + n + 2 + 1 + 10 = 37 + n, plus
  // one byte of line end, or two on Windows.
  return 23 + 1 + current_thread_name().size() + 2 + 1 + texto.size() + FIN_DE_LINEA.size();
}

TEST(AppFileLog, EntryFormatWithTheWritersThreadName) {
  test::TempDir dir;
  AppFileLog log(dir.path());
  EXPECT_EQ(log.path, dir / "tarnel.log");
  EXPECT_EQ(log.error, std::nullopt);
  auto hilo = start_named_thread("TarnelSerial-COM3", [&] { log.write("FIN"); });
  hilo.join();
  // A line break inside the text makes a second line without a stamp, hence three lines from two
  // entries.
  log.write("línea uno\nlínea dos ºC");
  log.close();

  const auto todas = lineas(log.path);
  ASSERT_EQ(todas.size(), 3u);
  const std::regex formato(R"((\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})\.\d{3} \[TarnelSerial-COM3\] FIN)");
  std::smatch partes;
  ASSERT_TRUE(std::regex_match(todas[0], partes, formato)) << todas[0];
  // Local time: the stamp reads back as the present moment.
  const auto cuando = parse_local_time(partes[1].str(), "%Y-%m-%d %H:%M:%S");
  ASSERT_TRUE(cuando.has_value());
  // Two seconds of tolerance cover the cut milliseconds and the time between the write and this
  // check.
  EXPECT_LE(std::abs(*cuando - timestamp_now()), 2);
  EXPECT_THAT(todas[1], ::testing::EndsWith(" [" + current_thread_name() + "] línea uno"));
  EXPECT_EQ(todas[2], "línea dos ºC");
  EXPECT_TRUE(test::file_bytes(log.path).ends_with(FIN_DE_LINEA));
}

TEST(AppFileLog, AppendsToAnExistingFileAndCreatesTheFolder) {
  test::TempDir dir;
  const auto carpeta = dir / "a" / "b";
  {
    // The inner scope closes the first log before the second one opens the same file, as two runs
    // of the program would.
    AppFileLog log(carpeta);
    log.write("primera");
  }
  AppFileLog log(carpeta);
  log.write("segunda");
  EXPECT_THAT(textos(log.path), ElementsAre("primera", "segunda"));
}

struct CasoRotacion {
  int extra;  // max_bytes = 3 entries + extra
  std::size_t por_fichero;
};

// The limit is strict. With three entries plus one byte, the third entry stays below it and the
// fourth rotates, so a file holds three. With exactly three entries, the third would reach the
// limit and rotates, so a file holds two.
TEST(AppFileLog, RotatesBeforeTheEntryThatWouldReachTheLimit) {
  // Four rotations: the fourth deletes the oldest backup.
  for (const auto& caso : {CasoRotacion{1, 3}, CasoRotacion{0, 2}}) {
    test::TempDir dir;
    const std::uint64_t entrada = largo_entrada("entrada 00");
    AppFileLog log(dir.path(), 3 * entrada + caso.extra, 3);
    // Five full groups, 15 or 10 entries: the current file, three backups, and the oldest group,
    // which must be gone.
    const std::size_t total = caso.por_fichero * 5;
    std::vector<std::string> escritas;
    for (std::size_t i = 1; i <= total; ++i) {
      // The number is padded to two digits so that each entry is as long as "entrada 00", which
      // was used for the limit.
      escritas.push_back("entrada " + std::string(i < 10 ? "0" : "") + std::to_string(i));
      log.write(escritas.back());
    }
    const auto grupo = [&](std::size_t n) {  // the n-th file's entries, oldest group first
      return std::vector<std::string>(escritas.begin() + static_cast<std::ptrdiff_t>(n * caso.por_fichero),
                                      escritas.begin() + static_cast<std::ptrdiff_t>((n + 1) * caso.por_fichero));
    };
    EXPECT_EQ(textos(log.path), grupo(4)) << caso.extra;
    EXPECT_EQ(textos(dir / "tarnel.log.1"), grupo(3)) << caso.extra;
    EXPECT_EQ(textos(dir / "tarnel.log.2"), grupo(2)) << caso.extra;
    EXPECT_EQ(textos(dir / "tarnel.log.3"), grupo(1)) << caso.extra;
    EXPECT_FALSE(std::filesystem::exists(dir / "tarnel.log.4"));
    EXPECT_LT(std::filesystem::file_size(log.path), 3 * entrada + caso.extra);
  }
}

TEST(AppFileLog, BackupCountAndOversizedEntries) {
  test::TempDir dir;
  AppFileLog log(dir.path(), 40, 1);
  const std::string larga(100, 'x');
  // An entry longer than the limit goes whole into the empty file, rotating nothing.
  log.write(larga);
  EXPECT_FALSE(std::filesystem::exists(dir / "tarnel.log.1"));
  // An entry of one letter takes at least 29 bytes, so two never fit in 40. "b" moves the long
  // entry to the backup, then "c" moves "b" there and the long one is dropped.
  log.write("b");
  log.write("c");
  EXPECT_THAT(textos(log.path), ElementsAre("c"));
  EXPECT_THAT(textos(dir / "tarnel.log.1"), ElementsAre("b"));
  EXPECT_FALSE(std::filesystem::exists(dir / "tarnel.log.2"));
}

TEST(AppFileLog, ConcurrentWritersNeverInterleaveOrLoseLines) {
  test::TempDir dir;
  AppFileLog log(dir.path());
  constexpr int hilos = 8;
  constexpr int por_hilo = 500;
  std::vector<std::thread> escritores;
  escritores.reserve(hilos);
  for (int h = 0; h < hilos; ++h) {
    escritores.push_back(start_named_thread("Escritor-" + std::to_string(h), [&log, h] {
      for (int i = 0; i < por_hilo; ++i) {
        log.write("hilo " + std::to_string(h) + " linea " + std::to_string(i) + " " + std::string(200, static_cast<char>('a' + h)));
      }
    }));
  }
  for (auto& e : escritores) {
    e.join();
  }
  // The default limit must exceed about 1 MB here: 4000 lines of some 255 bytes, read from the
  // current file alone. A rotation would look like lost lines.
  const std::regex formato(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[Escritor-(\d)\] hilo (\d) linea (\d+) ([a-h]{200}))");
  std::set<std::pair<int, int>> vistas;
  for (const auto& linea : lineas(log.path)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(linea, m, formato)) << linea;
    const int h = std::stoi(m[2].str());
    EXPECT_EQ(m[1].str(), m[2].str());
    EXPECT_EQ(m[4].str(), std::string(200, static_cast<char>('a' + h)));
    // A repeated pair makes emplace report false; with no repeats, the final count of 4000 proves
    // that none is missing.
    EXPECT_TRUE(vistas.emplace(h, std::stoi(m[3].str())).second) << linea;
  }
  EXPECT_EQ(vistas.size(), static_cast<std::size_t>(hilos * por_hilo));
}

TEST(AppFileLog, UnopenableLogKeepsTheErrorAndWritesNothing) {
  test::TempDir dir;
  // A folder where the file should be.
  std::filesystem::create_directory(dir / "tarnel.log");
  AppFileLog log(dir.path());
  ASSERT_TRUE(log.error.has_value());
  EXPECT_THAT(*log.error, HasSubstr("tarnel.log"));
  EXPECT_EQ(log.path, dir / "tarnel.log");
  log.write("nada");
  log.close();
  EXPECT_TRUE(std::filesystem::is_empty(dir / "tarnel.log"));

  // A file where the folder should be.
  std::ofstream(dir / "fichero") << "x";
  AppFileLog sin_carpeta(dir / "fichero");
  EXPECT_TRUE(sin_carpeta.error.has_value());
  sin_carpeta.write("nada");
  EXPECT_EQ(test::file_bytes(dir / "fichero"), "x");
}

TEST(AppFileLog, WritesAfterCloseDoNothing) {
  test::TempDir dir;
  AppFileLog log(dir.path());
  log.write("antes");
  log.close();
  log.write("despues");
  log.close();
  EXPECT_THAT(textos(log.path), ElementsAre("antes"));
}

#ifndef _WIN32
TEST(AppFileLog, AnEntryAFullDiskCutIsNeverContinuedOnTheSameLine) {
  test::TmpfsPequeno disco(64);
  if (!disco.montado()) {
    GTEST_SKIP() << disco.motivo();
  }
  AppFileLog log(disco.path());
  log.write("primera");
  disco.llenar();
  // The tail of 8192 dots makes the entry too big for what is left on the disk, so its beginning
  // may be written and its end not.
  const std::string cortada = "Error leyendo /dev/pts/1: database or disk is full. Se reiniciara la conexion." +
                              std::string(8192, '.');
  log.write(cortada);
  log.write("perdida: el disco sigue lleno");
  disco.vaciar();
  log.write("siguiente");
  log.write("otra");

  const auto ls = lineas(log.path);
  // Four entries must be there: the first, the cut one and the two written after space was freed.
  // The one written on the full disk may or may not appear, so the later checks count from the
  // end.
  ASSERT_GE(ls.size(), 4U);
  // One entry per line: each starts with its stamp, and no other stamp follows.
  const std::regex marca(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[)");
  for (const auto& linea : ls) {
    const auto entradas = std::distance(std::sregex_iterator(linea.begin(), linea.end(), marca), std::sregex_iterator());
    EXPECT_EQ(entradas, 1) << linea.substr(0, 60) << " … " << linea.substr(linea.size() > 80 ? linea.size() - 80 : 0);
    // match_continuous ties the match to the start of the line; the count above would also accept
    // a stamp in the middle.
    EXPECT_TRUE(std::regex_search(linea, marca, std::regex_constants::match_continuous)) << linea.substr(0, 60);
  }
  const auto t = textos(log.path);
  EXPECT_EQ(t.front(), "primera");
  EXPECT_THAT(t[1], ::testing::StartsWith("Error leyendo /dev/pts/1: database or disk is full. Se reiniciara"));
  EXPECT_EQ(t[t.size() - 2], "siguiente");
  EXPECT_EQ(t.back(), "otra");
}
#endif

}  // namespace
}  // namespace tarnel

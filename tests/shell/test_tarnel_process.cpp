// The program itself, as a session or a user starts it: mode, single
// instance, the shutdown on a signal and a start that cannot load its store.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "shell_gui_support.h"
#include "support/TempDir.h"
#include "support/entorno_aislado.h"
#include "support/file_bytes.h"
#include "ui/WindowPlacement.h"
#include "support/build_tree.h"

namespace tarnel {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;
using namespace std::chrono_literals;

// Generous: a sanitizer build starts slowly; nothing waits this long when all is well.
constexpr auto kBound = 60s;

// Each test gets a fresh temporary folder, and the program's data, log and captured output are
// looked for below it. The child processes are locals of the test bodies, so they are destroyed
// before the fixture removes the folder they work in.
class ProcessTest : public ::testing::Test {
 protected:
  ProcessTest() {
    std::filesystem::create_directories(run_dir());
    // The mode is set explicitly because create_directories leaves it to the umask, which may let
    // the group or others in.
    chmod(run_dir().c_str(), 0700);
  }

  // Starts the program without waiting for it. The counter gives every start its own output
  // folder, proceso1, then proceso2, so two processes in one test don't mix their stderr.
  std::unique_ptr<test::ChildProcess> start(const std::vector<std::string>& arguments,
                                            std::optional<std::string> tarnel_modo = std::nullopt) {
    auto env = test::entorno_aislado(dir.path());
    // Assigned even when it is nullopt, so a value the map already held for this name can't decide
    // the mode.
    env["TARNEL_MODO"] = std::move(tarnel_modo);
    const auto out = dir / ("proceso" + std::to_string(++started_));
    std::filesystem::create_directories(out);
    return std::make_unique<test::ChildProcess>(test::in_build_tree(TARNEL_PROGRAMA), arguments, env, out);
  }

  std::filesystem::path run_dir() const { return dir / "run"; }
  std::filesystem::path datos() const { return dir / "appdata" / "Tarnel"; }
  std::vector<std::string> log_texts() const { return test::log_file_texts(datos() / "tarnel.log"); }

  // Counts starts over the whole log, which outlives a process: a second successful start in the
  // same folder gives 2. rfind with position 0 matches at the beginning of the text and nowhere
  // else.
  int start_lines() const {
    int n = 0;
    for (const auto& text : log_texts()) {
      n += text.rfind("Inicio de Tarnel | ", 0) == 0 ? 1 : 0;
    }
    return n;
  }

  // True once the log has any start line, which is written before the store is loaded. After an
  // earlier start in the same folder it returns at once, so a test that starts again has to wait
  // for a higher start_lines() instead.
  bool running() const {
    return test::eventually([this] { return start_lines() > 0; }, kBound);
  }

  test::TempDir dir;
  int started_ = 0;
};

// One way of starting and stopping the program. modo is the word expected in the log, not an
// input; name becomes part of the test's name, so it must be unique and hold only letters, digits
// and underscores.
struct RunCase {
  const char* name;
  std::optional<std::string> tarnel_modo;
  std::vector<std::string> arguments;
  const char* modo;
  int signal;
};

class ProcessRunTest : public ProcessTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(ProcessRunTest, RunsInItsModeAndClosesCleanlyOnASignal) {
  const RunCase& run = GetParam();
  auto tarnel = start(run.arguments, run.tarnel_modo);
  ASSERT_TRUE(running()) << tarnel->stderr_text();
  tarnel->send(run.signal);
  ASSERT_EQ(tarnel->wait(kBound), 0) << tarnel->stderr_text();

  const auto texts = log_texts();
  // Start, close request, chain head and final line make four. Stopping here on fewer also keeps
  // the end() - 2 and size() - 2 below within the vector.
  ASSERT_GE(texts.size(), 4U);
  EXPECT_EQ(texts.front(), "Inicio de Tarnel | version=Tarnel 2.3.1 | modo=" + std::string(run.modo) +
                               " | log=" + (datos() / "tarnel.log").string());
  // The request must come before the last two lines, so the search stops short of them and end() -
  // 2 means not found. With four lines, indexes 0 and 1 are searched.
  EXPECT_NE(std::find(texts.begin(), texts.end() - 2, "Cierre solicitado"), texts.end() - 2);
  EXPECT_THAT(texts[texts.size() - 2], StartsWith("Cabeza de la cadena | auditoria="));
  EXPECT_EQ(texts.back(), "Tarnel cerrado correctamente");
  EXPECT_TRUE(std::filesystem::exists(datos() / "mapa_python.json"));
  EXPECT_TRUE(std::filesystem::exists(datos() / "tarnel.db"));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ProcessRunTest,
    ::testing::Values(RunCase{"environment_debug_in_capitals", "DEBUG", {}, "debug", SIGTERM},
                      RunCase{"argument_over_environment", "usuario", {"debug"}, "debug", SIGINT},
                      RunCase{"default", std::nullopt, {}, "usuario", SIGTERM},
                      RunCase{"unknown_environment_word", "depurar", {}, "usuario", SIGTERM}),
    [](const auto& info) { return std::string(info.param.name); });

// The word accepted in capitals from the environment is refused as an argument. There is no log to
// wait for here, so the test goes by the exit status alone.
TEST_F(ProcessTest, BadArgumentEndsWithUsageBeforeAnythingElse) {
  auto tarnel = start({"DEBUG"});
  ASSERT_EQ(tarnel->wait(kBound), 2);
  EXPECT_THAT(tarnel->stderr_text(), HasSubstr("Uso:"));
  EXPECT_THAT(tarnel->stderr_text(), HasSubstr("usuario oculta lecturas y log; debug muestra toda la informacion"));
  EXPECT_FALSE(std::filesystem::exists(datos())) << "no folder, no log, no database";
}

// The second start waits until the first has logged its own, otherwise either could become the
// first instance. The closing signal then shows that the first kept working after being asked.
TEST_F(ProcessTest, SecondStartAsksTheFirstAndEndsWithoutAWindowOrALogLine) {
  auto first = start({});
  ASSERT_TRUE(running()) << first->stderr_text();
  auto second = start({"debug"});
  EXPECT_EQ(second->wait(kBound), 0);
  EXPECT_THAT(second->stderr_text(), IsEmpty());
  EXPECT_EQ(start_lines(), 1);

  first->send(SIGTERM);
  ASSERT_EQ(first->wait(kBound), 0);
  EXPECT_EQ(log_texts().back(), "Tarnel cerrado correctamente");
}

TEST_F(ProcessTest, ACloseThatCannotSaveEndsWithANonZeroStatus) {
  auto tarnel = start({});
  ASSERT_TRUE(running()) << tarnel->stderr_text();
  // Only once the store is loaded (the window's first showing comes after
  // it) may the file go: taken from under the load, the start would fail.
  ASSERT_TRUE(test::eventually(
      [this] {
        // Kept in a local because log_texts() returns a new vector per call, and both iterators
        // must come from the same one.
        const auto texts = log_texts();
        return std::find(texts.begin(), texts.end(), TEXTO_SIN_TRAY) != texts.end();
      },
      kBound));
  // The database turns into a folder under the running program: the close's snapshot fails.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    // remove returns false for a file that isn't there, so missing -wal or -shm files don't fail
    // the test.
    std::filesystem::remove(datos() / (std::string("tarnel.db") + suffix));
  }
  std::filesystem::create_directories(datos() / "tarnel.db");
  tarnel->send(SIGTERM);
  EXPECT_EQ(tarnel->wait(kBound), 1) << tarnel->stderr_text();
  EXPECT_THAT(log_texts().back(), StartsWith("Tarnel cerrado con errores | pasos="));
}

TEST_F(ProcessTest, DamagedDatabaseEndsWithStatusOneAndStaysAsItWas) {
  std::filesystem::create_directories(datos());
  const auto db = datos() / "tarnel.db";
  // An SQLite file begins with a fixed header text, which these repeated bytes don't match, so the
  // engine rejects it on reading.
  const std::string damaged(6000, '\x13');
  {
    std::ofstream out(db, std::ios::binary);
    out << damaged;
  }
  auto tarnel = start({});
  ASSERT_EQ(tarnel->wait(kBound), 1);
  // The user's words first, the engine's after them.
  EXPECT_THAT(tarnel->stderr_text(),
              HasSubstr("La base de datos está dañada: " + db.string() + "\nfile is not a database"));
  // The line break that stderr shows between the two messages is a separator here, which keeps the
  // error in one log entry.
  EXPECT_EQ(log_texts().back(),
            "Error de inicio | La base de datos está dañada: " + db.string() + " | file is not a database");
  EXPECT_EQ(test::file_bytes(db), damaged);
  EXPECT_FALSE(std::filesystem::exists(datos() / "mapa_python.json"));

  // The guard went with it: the next start is a first instance again.
  std::filesystem::remove(db);
  auto next = start({});
  // The failed start left its own start line, so the count has to reach 2; running() would be
  // satisfied by the old one.
  ASSERT_TRUE(test::eventually([this] { return start_lines() == 2; }, kBound)) << next->stderr_text();
  next->send(SIGTERM);
  EXPECT_EQ(next->wait(kBound), 0);
}

TEST_F(ProcessTest, AMapThatCannotBeImportedSurvivesAStartAndACloseByteForByte) {
  std::filesystem::create_directories(datos());
  const auto map = datos() / "mapa_python.json";
  // A long history with one value of the wrong kind in it.
  std::string legacy = R"({"version": 2, "dispositivos": {"1099512742681": {"configuracion": {"mac": "250317000001"}, "datos_tree": [)";
  // Positions 0 to 499 are well formed, and the trailing comma leads into entry 500, whose text
  // value stands where the others have a boolean. One bad value at the very end is enough to
  // refuse the whole map.
  for (int p = 0; p < 500; ++p) {
    legacy += "[" + std::to_string(p) + R"(, {"temperatura": 2816, "timestamp_raw": 1742216400, "timestamp_real": true}], )";
  }
  legacy += R"([500, {"timestamp_real": "si"}]]}}})";
  {
    std::ofstream out(map, std::ios::binary);
    out << legacy;
  }
  auto tarnel = start({});
  ASSERT_TRUE(running()) << tarnel->stderr_text();
  tarnel->send(SIGTERM);
  ASSERT_EQ(tarnel->wait(kBound), 0) << tarnel->stderr_text();

  std::vector<std::filesystem::path> aside;
  for (const auto& entry : std::filesystem::directory_iterator(datos())) {
    // The name continues after this prefix with a part the test can't predict, so the folder is
    // searched.
    if (entry.path().filename().string().starts_with("mapa_python.no-importado-")) {
      aside.push_back(entry.path());
    }
  }
  // Exactly one copy may be set aside, and front() below needs it to exist.
  ASSERT_THAT(aside, SizeIs(1));
  EXPECT_EQ(test::file_bytes(aside.front()), legacy);
  std::optional<std::string> line;
  for (const auto& text : log_texts()) {
    if (text.starts_with("Mapa no importado | ")) {
      line = text;
    }
  }
  ASSERT_TRUE(line);
  EXPECT_THAT(*line, HasSubstr(map.string()));
  EXPECT_THAT(*line, HasSubstr("timestamp_real"));
  EXPECT_THAT(*line, HasSubstr(aside.front().string()));
  EXPECT_EQ(log_texts().back(), "Tarnel cerrado correctamente");
  // The close wrote its own, empty, map under the old name.
  EXPECT_THAT(test::file_bytes(map), HasSubstr("\"dispositivos\": {}"));
}

}  // namespace
}  // namespace tarnel

// The program on a real X server (Xvfb, no window manager): a second start
// ends at once and brings the first instance's window in front of a window
// that covered it; once the first has ended, the next start runs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/entorno_aislado.h"
#include "support/build_tree.h"

namespace tarnel {
namespace {

using namespace std::chrono_literals;

// Generous: a sanitizer build starts slowly; nothing waits this long when all is well.
constexpr auto kBound = 60s;

std::string output_of(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) {
    return out;
  }
  std::array<char, 4096> buffer{};
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) {
    out.append(buffer.data(), n);
  }
  return out;
}

bool installed(const char* program) { return output_of(std::string("command -v ") + program).find('/') == 0; }

class RestoreProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"Xvfb", "xwininfo", "xmessage"}) {
      if (!installed(program)) {
        GTEST_SKIP() << program << " is not installed (scripts/install-deps installs it)";
      }
    }
    std::filesystem::create_directories(dir / "run");
    chmod((dir / "run").c_str(), 0700);
    // -noreset: without it the server resets whenever its last client leaves, and
    // the probes below (each xwininfo connects and leaves) would make a starting
    // Tarnel's connection fail now and then.
    xvfb_ = start("/usr/bin/env",
                  {"Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"});
    ASSERT_TRUE(test::eventually(
        [this] {
          std::istringstream number(xvfb_->stdout_text());
          int display = -1;
          if (number >> display) {
            display_ = ":" + std::to_string(display);
          }
          return !display_.empty();
        },
        kBound))
        << xvfb_->stderr_text();
  }

  std::unique_ptr<test::ChildProcess> start(const std::string& program, const std::vector<std::string>& arguments) {
    auto env = test::entorno_aislado(dir.path());
    env["QT_QPA_PLATFORM"] = "xcb";
    env["DISPLAY"] = display_.empty() ? std::nullopt : std::optional(display_);
    const auto out = dir / ("proceso" + std::to_string(++started_));
    std::filesystem::create_directories(out);
    return std::make_unique<test::ChildProcess>(program, arguments, env, out);
  }

  // Top-level window names, topmost first.
  std::vector<std::string> stacking() const {
    std::vector<std::string> names;
    std::istringstream lines(output_of("DISPLAY=" + display_ + " xwininfo -root -children 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
      const auto open = line.find('"');
      const auto close = open == std::string::npos ? open : line.find('"', open + 1);
      if (close != std::string::npos && line.find("0x") < open) {
        names.push_back(line.substr(open + 1, close - open - 1));
      }
    }
    return names;
  }
  bool above(const std::string& upper, const std::string& lower) const {
    const auto names = stacking();
    const auto u = std::find(names.begin(), names.end(), upper);
    const auto l = std::find(names.begin(), names.end(), lower);
    return u != names.end() && l != names.end() && u < l;
  }
  bool viewable(const std::string& name) const {
    return output_of("DISPLAY=" + display_ + " xwininfo -name '" + name + "' 2>/dev/null").find("IsViewable") !=
           std::string::npos;
  }
  int start_lines() const {
    std::ifstream in(dir / "appdata" / "Tarnel" / "tarnel.log");
    int n = 0;
    for (std::string line; std::getline(in, line);) {
      n += line.find("] Inicio de Tarnel | ") != std::string::npos ? 1 : 0;
    }
    return n;
  }

  test::TempDir dir;
  std::unique_ptr<test::ChildProcess> xvfb_;
  std::string display_;
  int started_ = 0;
};

TEST_F(RestoreProcessTest, ASecondStartBringsTheFirstWindowToTheFront) {
  auto first = start(test::in_build_tree(TARNEL_PROGRAMA), {"usuario"});
  ASSERT_TRUE(test::eventually([this] { return viewable("TARNEL"); }, kBound))
      << first->stderr_text() << "\nXvfb (" << display_ << "): " << xvfb_->stderr_text();

  // Another program's window over it.
  auto cover = start("/usr/bin/env", {"xmessage", "-name", "tapa", "-geometry", "800x600+600+250", "tapa"});
  ASSERT_TRUE(test::eventually([this] { return viewable("tapa") && above("tapa", "TARNEL"); }, kBound));

  auto second = start(test::in_build_tree(TARNEL_PROGRAMA), {"debug"});
  EXPECT_EQ(second->wait(kBound), 0);
  EXPECT_EQ(start_lines(), 1);
  EXPECT_TRUE(test::eventually([this] { return above("TARNEL", "tapa"); }, kBound));
  EXPECT_TRUE(viewable("TARNEL"));

  first->send(SIGTERM);
  ASSERT_EQ(first->wait(kBound), 0);

  // The first instance is gone: the next start is the first instance again.
  auto third = start(test::in_build_tree(TARNEL_PROGRAMA), {"usuario"});
  ASSERT_TRUE(test::eventually([this] { return start_lines() == 2; }, kBound)) << third->stderr_text();
  third->send(SIGTERM);
  EXPECT_EQ(third->wait(kBound), 0);
  cover->send(SIGTERM);
}

}  // namespace
}  // namespace tarnel

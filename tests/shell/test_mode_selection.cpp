#include <gtest/gtest.h>

#include <vector>

#include "shell/ModeSelection.h"

namespace tarnel {
namespace {

struct ModeCase {
  std::vector<const char*> args;
  std::optional<std::string_view> env;
  std::string modo;
  std::optional<int> exit;
};

class Mode : public testing::TestWithParam<ModeCase> {};

TEST_P(Mode, Chooses) {
  const auto& c = GetParam();
  std::vector<const char*> argv = {"tarnel"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  const auto choice = parse_args(static_cast<int>(argv.size()), argv.data(), c.env);
  const auto err = testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(choice.exit, c.exit);
  if (!c.exit) {
    EXPECT_EQ(choice.modo, c.modo);
    EXPECT_TRUE(err.empty());
  } else if (*c.exit == 2) {
    EXPECT_NE(err.find("modo"), std::string::npos) << err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Mode,
    testing::Values(ModeCase{{}, std::nullopt, "usuario", std::nullopt}, ModeCase{{}, "DEBUG", "debug", std::nullopt},
                    ModeCase{{}, "otra", "usuario", std::nullopt}, ModeCase{{"debug"}, "usuario", "debug", std::nullopt},
                    ModeCase{{"usuario"}, "debug", "usuario", std::nullopt}, ModeCase{{"DEBUG"}, std::nullopt, "", 2},
                    ModeCase{{"debug", "usuario"}, std::nullopt, "", 2}, ModeCase{{"--help"}, std::nullopt, "", 0}));

}  // namespace
}  // namespace tarnel

/*
 * Checks parse_args, which turns the command line and an optional environment text into either a
 * mode or an exit code. The first suite covers which source wins and what is refused, the second
 * the texts shown to the user. Both build an argv starting with the program name and capture the
 * two output streams around the call, since help and refusals are printed there.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shell/ModeSelection.h"

namespace tarnel {
namespace {

// Without an exit value the program goes on with modo; with one, modo is not compared.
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
  // The text is not needed, but the capture has to be ended: GoogleTest allows one capture per
  // stream at a time.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(choice.exit, c.exit);
  if (!c.exit) {
    EXPECT_EQ(choice.modo, c.modo);
    EXPECT_TRUE(err.empty());
  } else if (*c.exit == 2) {
    EXPECT_NE(err.find("modo"), std::string::npos) << err;
  }
}

// An argument beats the environment. The environment text is matched without regard to case and an
// unknown one falls back to usuario, whereas an argument must match exactly: "DEBUG" is refused
// with exit code 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, Mode,
    testing::Values(ModeCase{{}, std::nullopt, "usuario", std::nullopt}, ModeCase{{}, "DEBUG", "debug", std::nullopt},
                    ModeCase{{}, "otra", "usuario", std::nullopt}, ModeCase{{"debug"}, "usuario", "debug", std::nullopt},
                    ModeCase{{"usuario"}, "debug", "usuario", std::nullopt}, ModeCase{{"DEBUG"}, std::nullopt, "", 2},
                    ModeCase{{"debug", "usuario"}, std::nullopt, "", 2}, ModeCase{{"--help"}, std::nullopt, "", 0}));

struct TextCase {
  std::vector<const char*> args;
  int exit;
  std::string out;  // texts the help or the refusal must hold, on stdout for help and stderr otherwise
  std::string also;
};

class CommandLineTexts : public testing::TestWithParam<TextCase> {};

// Usage, help and refusals in Spanish; CLI11's English never reaches the user.
TEST_P(CommandLineTexts, AreSpanish) {
  const auto& c = GetParam();
  std::vector<const char*> argv = {"tarnel"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  const auto choice = parse_args(static_cast<int>(argv.size()), argv.data(), std::nullopt);
  const auto err = testing::internal::GetCapturedStderr();
  const auto out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(choice.exit, c.exit);
  // Help goes to stdout with exit code 0, refusals to stderr with 2, and both must include the
  // usage line.
  const std::string& shown = c.exit == 0 ? out : err;
  EXPECT_NE(shown.find("Uso: tarnel [OPCIONES] [modo]"), std::string::npos) << shown;
  EXPECT_NE(shown.find(c.out), std::string::npos) << shown;
  EXPECT_NE(shown.find(c.also), std::string::npos) << shown;
  for (const char* english : {"Usage", "Options", "OPTIONS", "Positionals", "not expected", "not in", "Print this"}) {
    EXPECT_EQ(shown.find(english), std::string::npos) << english << " in " << shown;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTexts,
    testing::Values(TextCase{{"--help"}, 0, "-h,--help                   Muestra esta ayuda y termina", "Argumentos:"},
                    TextCase{{"DEBUG"}, 2, "Valor no válido para modo: «DEBUG» (se admite usuario o debug)", "Opciones:"},
                    TextCase{{"debug", "usuario"}, 2, "Argumento no reconocido: usuario", "modo usuario|debug"},
                    TextCase{{"--otra"}, 2, "Argumento no reconocido: --otra", "Opciones:"}));

}  // namespace
}  // namespace tarnel

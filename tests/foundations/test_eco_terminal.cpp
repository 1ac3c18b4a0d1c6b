/*
 * Checks that EcoApagado turns echo off on a pseudo-terminal and leaves /dev/null alone.
 * EntradaCambiada first makes each of them the standard input, which is what EcoApagado acts on.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "foundations/EcoTerminal.h"

namespace tarnel {
namespace {

// The test's standard input replaced by `fd` for one scope.
class EntradaCambiada {
 public:
  // dup2 closes whatever descriptor 0 held, so the old input is kept under another number for the
  // destructor to put back.
  explicit EntradaCambiada(int fd) : antes_(::dup(STDIN_FILENO)) { ::dup2(fd, STDIN_FILENO); }
  ~EntradaCambiada() {
    ::dup2(antes_, STDIN_FILENO);
    ::close(antes_);
  }
  EntradaCambiada(const EntradaCambiada&) = delete;
  EntradaCambiada& operator=(const EntradaCambiada&) = delete;

 private:
  int antes_;
};

bool eco(int fd) {
  termios t{};
  ::tcgetattr(fd, &t);
  return (t.c_lflag & ECHO) != 0;
}

TEST(EcoTerminal, ATerminalStopsEchoingWhileItLivesAndEchoesAgainAfter) {
  const int maestro = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(maestro, 0);
  ASSERT_EQ(::grantpt(maestro), 0);
  ASSERT_EQ(::unlockpt(maestro), 0);
  const int esclavo = ::open(::ptsname(maestro), O_RDWR | O_NOCTTY);
  ASSERT_GE(esclavo, 0);
  ASSERT_TRUE(eco(esclavo));
  {
    // The order matters: apagado is destroyed first, while standard input is still the
    // pseudo-terminal whose echo it has to restore.
    const EntradaCambiada entrada(esclavo);
    const EcoApagado apagado;
    EXPECT_TRUE(apagado.terminal());
    EXPECT_FALSE(eco(esclavo));
  }
  EXPECT_TRUE(eco(esclavo));
  ::close(esclavo);
  ::close(maestro);
}

TEST(EcoTerminal, APipeOrAFileIsLeftAlone) {
  const int nulo = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(nulo, 0);
  const EntradaCambiada entrada(nulo);
  const EcoApagado apagado;
  EXPECT_FALSE(apagado.terminal());
  ::close(nulo);
}

}  // namespace
}  // namespace tarnel

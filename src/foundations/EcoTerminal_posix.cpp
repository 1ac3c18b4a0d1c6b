/*
 * Switches off the echo of a terminal on standard input for an object's lifetime and restores the
 * saved settings afterwards; a null estado_ means that nothing was changed.
 */
#include <termios.h>
#include <unistd.h>

#include "foundations/EcoTerminal.h"

namespace tarnel {

struct EcoApagado::Estado {
  termios antes{};
};

EcoApagado::EcoApagado() {
  auto estado = std::make_unique<Estado>();
  if (::isatty(STDIN_FILENO) == 0 || ::tcgetattr(STDIN_FILENO, &estado->antes) != 0) {
    return;
  }
  termios sin_eco = estado->antes;
  sin_eco.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // Enter still shows as a new line, although the other characters stay hidden.
  sin_eco.c_lflag |= ECHONL;
  if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &sin_eco) == 0) {
    estado_ = std::move(estado);
  }
}

EcoApagado::~EcoApagado() {
  if (estado_) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &estado_->antes);
  }
}

}  // namespace tarnel

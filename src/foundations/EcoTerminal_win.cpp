#include <windows.h>

#include "foundations/EcoTerminal.h"

namespace tarnel {

struct EcoApagado::Estado {
  HANDLE entrada = nullptr;
  DWORD antes = 0;
};

EcoApagado::EcoApagado() {
  auto estado = std::make_unique<Estado>();
  estado->entrada = GetStdHandle(STD_INPUT_HANDLE);
  // GetConsoleMode fails for a pipe or a file: nothing to hide there.
  if (estado->entrada == INVALID_HANDLE_VALUE || estado->entrada == nullptr ||
      !GetConsoleMode(estado->entrada, &estado->antes)) {
    return;
  }
  if (SetConsoleMode(estado->entrada, estado->antes & ~static_cast<DWORD>(ENABLE_ECHO_INPUT))) {
    estado_ = std::move(estado);
  }
}

EcoApagado::~EcoApagado() {
  if (estado_) {
    SetConsoleMode(estado_->entrada, estado_->antes);
  }
}

}  // namespace tarnel

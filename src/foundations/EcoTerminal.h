#pragma once
// A password typed at a terminal is not shown: while an EcoApagado lives, the
// terminal on the standard input does not echo what is typed. A standard input
// that is no terminal (a script's pipe, a file) is left as it is.

#include <memory>

namespace tarnel {

class EcoApagado {
 public:
  EcoApagado();
  // The terminal echoes again.
  ~EcoApagado();
  EcoApagado(const EcoApagado&) = delete;
  EcoApagado& operator=(const EcoApagado&) = delete;

  // The standard input is a terminal (its echo is off).
  bool terminal() const { return estado_ != nullptr; }

 private:
  struct Estado;
  std::unique_ptr<Estado> estado_;
};

}  // namespace tarnel

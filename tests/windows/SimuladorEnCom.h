#pragma once
// The receiver simulator, a Linux program, started natively beside this Wine
// test program and reached as a COM port of the prefix (simulador-en-com.sh).
// Only under Wine: it asks Wine for the Linux names of its files.

#include <string>
#include <vector>

#include "support/TempDir.h"

namespace tarnel::test {

class SimuladorEnCom {
 public:
  // tarnel-simulador with `argumentos`; returns once its COM port is there.
  // Throws std::runtime_error when it cannot be started.
  explicit SimuladorEnCom(const std::vector<std::string>& argumentos = {});
  // Stops it if still running.
  ~SimuladorEnCom();
  SimuladorEnCom(const SimuladorEnCom&) = delete;
  SimuladorEnCom& operator=(const SimuladorEnCom&) = delete;

  // "COM12".
  const std::string& puerto() const { return puerto_; }
  // Ends the simulator as a user does (SIGTERM) and waits until it has gone:
  // its pseudo-terminal closes, the far end of the port vanishes.
  void parar();
  // What the simulator wrote on stderr (its log of buttons and loggers).
  std::string registro() const;

 private:
  TempDir carpeta_;
  std::string puerto_;
  bool parado_ = false;
};

}  // namespace tarnel::test

#pragma once
// The process's standard error goes nowhere while this lives. The XLSX writer
// prints its own English "[ERROR]" lines there when it cannot write a
// workbook; the program says what failed in its own words instead, so they
// must not reach the terminal. Standard error is one per process: silences
// never overlap (a second one waits for the first), and anything another
// thread writes there meanwhile is lost with them.

#include <memory>

namespace tarnel {

class SilencioStderr {
 public:
  SilencioStderr();
  ~SilencioStderr();
  SilencioStderr(const SilencioStderr&) = delete;
  SilencioStderr& operator=(const SilencioStderr&) = delete;

 private:
  struct Estado;
  std::unique_ptr<Estado> estado_;
};

}  // namespace tarnel

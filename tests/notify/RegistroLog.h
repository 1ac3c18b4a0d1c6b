#pragma once
// Collects the log lines a component writes, from any thread.

#include <mutex>
#include <string>
#include <vector>

#include "foundations/thread_names.h"

namespace tarnel::test {

class RegistroLog {
 public:
  LogFn fn();
  std::vector<std::string> lineas() const;
  // Lines that contain `parte`.
  std::vector<std::string> con(const std::string& parte) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lineas_;
};

}  // namespace tarnel::test

/*
 * Collects log lines under a mutex, so writers and readers may be on different threads.
 */
#include "RegistroLog.h"

namespace tarnel::test {

LogFn RegistroLog::fn() {
  // Captures this, so the log must outlive the function.
  return [this](const std::string& linea) {
    const std::lock_guard lock(mutex_);
    lineas_.push_back(linea);
  };
}

std::vector<std::string> RegistroLog::lineas() const {
  const std::lock_guard lock(mutex_);
  return lineas_;
}

std::vector<std::string> RegistroLog::con(const std::string& parte) const {
  std::vector<std::string> salida;
  // Searches a copy, with the lock already released.
  for (const auto& linea : lineas()) {
    if (linea.find(parte) != std::string::npos) {
      salida.push_back(linea);
    }
  }
  return salida;
}

}  // namespace tarnel::test

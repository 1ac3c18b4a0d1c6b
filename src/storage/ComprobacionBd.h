#pragma once
// The engine's own check of the database file (PRAGMA quick_check), once after
// each start, beside the running program: a damaged page is otherwise found
// only when something reads it, and every later write may make it worse.
//
// Threads: the check runs on "TarnelComprobacionBd" over a connection of its
// own that writes nothing; its result is kept under a lock of its own.
// parar() (and the destructor) interrupt and join it.

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundations/thread_names.h"

namespace tarnel {

struct ResultadoComprobacionBd {
  // What the engine found wrong, in its words; empty when the file is sound.
  std::vector<std::string> problemas;
  // The check could not be made (the file cannot be opened, say).
  std::optional<std::string> error;

  bool correcta() const { return problemas.empty() && !error; }
  // For "Información" and the log, one line.
  std::string linea() const;
};

// The check itself, on the caller's thread; nothing when `cancelado` turned
// true before it ended.
std::optional<ResultadoComprobacionBd> comprobar_bd(const std::filesystem::path& ruta,
                                                    const std::atomic<bool>& cancelado);

class ComprobacionBd {
 public:
  ComprobacionBd(std::filesystem::path ruta_bd, LogFn log);
  ~ComprobacionBd();
  ComprobacionBd(const ComprobacionBd&) = delete;
  ComprobacionBd& operator=(const ComprobacionBd&) = delete;

  // Starts the check; its result is logged.
  void iniciar();
  // The finished check's result; nothing while it runs or before it starts.
  std::optional<ResultadoComprobacionBd> resultado() const;
  void parar();

 private:
  std::filesystem::path ruta_bd_;
  LogFn log_;
  mutable std::mutex mutex_;
  std::optional<ResultadoComprobacionBd> resultado_;
  std::atomic<bool> cancelar_{false};
  std::thread hilo_;
};

}  // namespace tarnel

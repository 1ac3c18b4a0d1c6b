#pragma once
// The Excel export of "Exportar Excel": one worker thread per press, each
// writing one device's workbooks while the window stays responsive. Workers
// touch no widget: they report through the log and the info and error
// callbacks (the shell's ui queue). Two exports of one device never run at
// once. The runner waits for its workers when it goes, so that none outlives
// the store whose lock it uses and no workbook is cut short at exit.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundations/thread_names.h"
#include "storage/MapaStore.h"

namespace tarnel {

inline constexpr std::string_view TEXTO_SIN_DATOS_EXCEL = "No hay datos para generar el Excel.";

struct ExcelExportHooks {
  // Every thread may call these three.
  LogFn log;
  std::function<void(std::string)> info;
  std::function<void(std::string)> error;
  // The workbooks one export wrote, for the window to show where they are.
  std::function<void(std::vector<std::filesystem::path>)> saved;
  // Each workbook once written, on the worker (the audit trail's entry).
  std::function<void(const MapaStore::DispositivoPtr&, const std::filesystem::path&)> written;
};

class ExcelExportRunner {
 public:
  ExcelExportRunner(MapaStore& store, ExcelExportHooks hooks);
  ~ExcelExportRunner();
  ExcelExportRunner(const ExcelExportRunner&) = delete;
  ExcelExportRunner& operator=(const ExcelExportRunner&) = delete;

  // Starts a worker for the device; false, and nothing started, while an
  // export of the same device runs. With `debug_mode` the workbooks carry the
  // sensor-error rows and the correction marks. `heads`: the lines each
  // "Resumen" sheet prints below everything (the audit record's heads).
  bool start(MapaStore::DispositivoPtr device, std::filesystem::path folder, bool debug_mode,
             std::vector<std::string> heads = {});
  bool running(const Dispositivo& device) const;
  // Waits for every worker started so far.
  void wait();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void run(const MapaStore::DispositivoPtr& device, const std::filesystem::path& folder, bool debug_mode,
           const std::vector<std::string>& heads);
  void join_finished();

  MapaStore& store_;
  const ExcelExportHooks hooks_;
  std::uint64_t started_ = 0;
  std::vector<Worker> workers_;  // user-interface thread only
  mutable std::mutex busy_mutex_;
  std::set<const Dispositivo*> busy_;
};

}  // namespace tarnel

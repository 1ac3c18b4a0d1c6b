/*
 * Runs each Excel export on a thread of its own. start claims the device in busy_, joins the
 * workers that have ended and launches a body that calls run and then frees the device; run reads
 * the device's alarm data, has the workbooks written and reports through the hooks. Workers erase
 * from busy_, so busy_mutex_ guards it, while workers_ has no lock and belongs to the calling
 * thread. The destructor waits because workers use this object's members.
 */
#include "ui/ExcelExportRunner.h"

#include <exception>

#include "alarms/AlmacenAlarmas.h"
#include "alarms/AlmacenReconocimientos.h"
#include "alarms/HistorialUmbrales.h"
#include "foundations/folders.h"
#include "reports/excel_export.h"

namespace tarnel {

namespace {

// A worker calls every hook; one left empty does nothing.
ExcelExportHooks complete(ExcelExportHooks hooks) {
  // Calling an empty std::function throws, and run calls log and error inside its catch block,
  // where a throw would leave the thread's body and end the process.
  if (!hooks.log) {
    hooks.log = [](const std::string&) {};
  }
  for (auto* hook : {&hooks.info, &hooks.error}) {
    if (!*hook) {
      *hook = [](const std::string&) {};
    }
  }
  if (!hooks.saved) {
    hooks.saved = [](const std::vector<std::filesystem::path>&) {};
  }
  if (!hooks.written) {
    hooks.written = [](const MapaStore::DispositivoPtr&, const std::filesystem::path&) {};
  }
  return hooks;
}

}  // namespace

ExcelExportRunner::ExcelExportRunner(MapaStore& store, ExcelExportHooks hooks)
    : store_(store), hooks_(complete(std::move(hooks))) {}

ExcelExportRunner::~ExcelExportRunner() { wait(); }

bool ExcelExportRunner::start(MapaStore::DispositivoPtr device, std::filesystem::path folder, bool debug_mode,
                              std::vector<std::string> heads) {
  // Read before device is moved into the body. The body holds the device until after the erase, so
  // its address cannot pass to another device while it is in busy_.
  const Dispositivo* const key = device.get();
  {
    const std::lock_guard lock(busy_mutex_);
    // second is false when the device is already in the set, so the check and the claim are one
    // step under the lock.
    if (!busy_.insert(key).second) {
      return false;
    }
  }
  join_finished();
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto body = [this, key, device = std::move(device), folder = std::move(folder), debug_mode, done,
               heads = std::move(heads)] {
    run(device, folder, debug_mode, heads);
    {
      const std::lock_guard lock(busy_mutex_);
      busy_.erase(key);
    }
    *done = true;
  };
  try {
    ++started_;
    workers_.push_back({start_named_thread("TarnelExcel-" + std::to_string(started_), std::move(body)), done});
  } catch (...) {
    // Without a thread no body will free the claim, and start would refuse this device from then
    // on.
    const std::lock_guard lock(busy_mutex_);
    busy_.erase(key);
    throw;
  }
  return true;
}

bool ExcelExportRunner::running(const Dispositivo& device) const {
  const std::lock_guard lock(busy_mutex_);
  return busy_.contains(&device);
}

void ExcelExportRunner::wait() {
  for (Worker& worker : workers_) {
    if (worker.thread.joinable()) {
      worker.thread.join();
    }
  }
  workers_.clear();
}

void ExcelExportRunner::join_finished() {
  // done is set as the body's last step, so this join returns almost at once; a worker still
  // exporting is left in the list.
  std::erase_if(workers_, [](Worker& worker) {
    if (!*worker.done) {
      return false;
    }
    worker.thread.join();
    return true;
  });
}

void ExcelExportRunner::run(const MapaStore::DispositivoPtr& device, const std::filesystem::path& folder,
                            bool debug_mode, const std::vector<std::string>& heads) {
  try {
    // The store's lock, which the export takes while it copies the samples and
    // never while it writes a workbook. Not held here.
    std::recursive_mutex* const bloqueo = store_.bloquear().mutex();
    // Another device whose name makes the same file name must not be overwritten.
    const auto registrados = store_.values();
    const auto ajustes = AlmacenAlarmas(store_.ruta_bd()).ajustes(device->get_mac());
    const auto reglas = HistorialUmbrales(store_.ruta_bd()).tramos(device->get_mac());
    const auto numeradas = AlmacenReconocimientos(store_.ruta_bd()).excursiones(device->get_mac());
    const auto escritos = exportar_excel(*device, folder, debug_mode, debug_mode, bloqueo, registrados, ajustes, heads,
                                         reglas, numeradas);
    for (const auto& escrito : escritos) {
      hooks_.written(device, escrito);
    }
    if (escritos.empty()) {
      hooks_.log(std::string(TEXTO_SIN_DATOS_EXCEL));
      hooks_.info(std::string(TEXTO_SIN_DATOS_EXCEL));
      return;
    }
    std::string line = "Excel generado: ";
    // Two files give "Excel generado: " followed by "first, second".
    for (std::size_t i = 0; i < escritos.size(); ++i) {
      line += (i == 0 ? "" : ", ") + path_text(escritos[i]);
    }
    hooks_.log(line);
    hooks_.saved(escritos);
  } catch (const std::exception& e) {
    hooks_.log(std::string("Error generando Excel: ") + e.what());
    hooks_.error(std::string("Error generando Excel:\n") + e.what());
  }
}

}  // namespace tarnel

#pragma once
// Drains ui_queue on the user-interface thread: first 100 ms after the event
// loop starts, then 100 ms after each drain has finished. The next run is
// scheduled only once the queue was emptied, so the pump never runs
// re-entrantly: while a message box it opened is up, later items wait.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "foundations/Clock.h"
#include "foundations/thread_names.h"
#include "shell/RefreshThrottle.h"
#include "shell/UiQueue.h"
#include "sync/EstadoSincronizacion.h"
#include "ui/MainWindow.h"

namespace tarnel {

class UiQueuePump {
 public:
  static constexpr int PERIOD_MS = 100;

  // `log` receives the failure of an item's handling (the log file only: a
  // line put back on the queue could fail again).
  UiQueuePump(UiQueue& queue, MainWindow& window, const EstadoSincronizacion& sync, std::shared_ptr<Clock> clock,
              LogFn log);
  UiQueuePump(const UiQueuePump&) = delete;
  UiQueuePump& operator=(const UiQueuePump&) = delete;

  // A failing store is announced on the desktop once, again only when it
  // fails anew an hour or more after that announcement.
  static constexpr double STORAGE_NOTICE_AGAIN_SECONDS = 3600;

  // The first run comes PERIOD_MS after the event loop starts.
  void start();
  // No further runs; a message box the pump has open is closed, and the items
  // behind it are left in place of being shown.
  void stop();
  // Inside a run (a message box of the pump may be open).
  bool busy() const { return busy_; }
  bool scheduled() const { return timer_.isActive(); }

  // One run: every waiting item in order, then the next run is scheduled
  // (after start, until stop).
  void _process_queue();

 private:
  void handle(const UiItem& item);
  void refresh();
  void storage(const std::optional<std::string>& fault);
  void show_box(QMessageBox::Icon icon, const std::string& text);

  UiQueue& queue_;
  MainWindow& window_;
  const EstadoSincronizacion& sync_;
  std::shared_ptr<Clock> clock_;
  LogFn log_;
  bool storage_failing_ = false;
  std::optional<double> storage_noticed_at_;
  RefreshThrottle throttle_;
  QTimer timer_;
  QPointer<QMessageBox> open_box_;
  bool started_ = false;
  bool stopped_ = false;
  bool busy_ = false;
};

}  // namespace tarnel

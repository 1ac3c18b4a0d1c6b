/*
 * Turns queued items into calls on the window. A single-shot timer fires _process_queue, which
 * drains the queue batch by batch and then rearms the timer; handle picks the window call, or the
 * refresh, storage or message box step, by the item's kind. A message box runs a nested event
 * loop, so stop can arrive in the middle of a run; stopped_ is therefore tested again before each
 * item.
 */
#include "shell/UiQueuePump.h"

#include <exception>
#include <string>
#include <utility>
#include <variant>

namespace tarnel {

namespace {

const char* kind_name(UiItemKind kind) {
  switch (kind) {
    case UiItemKind::Log:
      return "log";
    case UiItemKind::Refresh:
      return "refresh";
    case UiItemKind::Receiver:
      return "receiver";
    case UiItemKind::Info:
      return "info";
    case UiItemKind::Error:
      return "error";
    case UiItemKind::Announcement:
      return "announcement";
    case UiItemKind::Record:
      return "record";
    case UiItemKind::Storage:
      return "storage";
    case UiItemKind::Call:
      return "call";
  }
  return "?";
}

}  // namespace

// The queue, the window and the sync state are kept by reference and must outlive the pump. A null
// clock selects the system clock.
UiQueuePump::UiQueuePump(UiQueue& queue, MainWindow& window, const EstadoSincronizacion& sync,
                         std::shared_ptr<Clock> clock, LogFn log)
    : queue_(queue),
      window_(window),
      sync_(sync),
      clock_(clock ? std::move(clock) : system_clock()),
      log_(std::move(log)) {
  timer_.setSingleShot(true);
  timer_.setInterval(PERIOD_MS);
  QObject::connect(&timer_, &QTimer::timeout, [this] { _process_queue(); });
}

void UiQueuePump::start() {
  if (started_ || stopped_) {
    return;
  }
  started_ = true;
  // A timer started now would count the rest of the start-up as its wait; the
  // zero-delay call runs once the loop is up.
  QTimer::singleShot(0, &timer_, [this] {
    // Either flag may have changed before the loop got here. A run in progress arms the timer
    // itself when it ends. With timer_ as context, the call is dropped if the pump is gone.
    if (!stopped_ && !busy_) {
      timer_.start();
    }
  });
}

void UiQueuePump::stop() {
  stopped_ = true;
  timer_.stop();
  // Ends the exec() in show_box; stopped_ is already set, so the run it returns to handles no
  // further item.
  if (open_box_) {
    open_box_->reject();
  }
}

void UiQueuePump::_process_queue() {
  if (busy_ || stopped_) {
    return;
  }
  busy_ = true;
  timer_.stop();
  // Items put while a batch is being handled are picked up by the next pass. After a stop, the
  // rest of the batch is dropped.
  for (auto items = queue_.take_all(); !items.empty() && !stopped_; items = queue_.take_all()) {
    for (const UiItem& item : items) {
      if (stopped_) {
        break;
      }
      try {
        handle(item);
      } catch (const std::exception& e) {
        // The pump keeps going: nothing else would ever restart it.
        log_(std::string("Error en la cola de la interfaz | tipo=") + kind_name(item.kind) + " | " + e.what());
      } catch (...) {
        log_(std::string("Error en la cola de la interfaz | tipo=") + kind_name(item.kind) + " | error desconocido");
      }
    }
  }
  busy_ = false;
  // A run called directly before start must not begin the periodic schedule.
  if (started_ && !stopped_) {
    timer_.start();
  }
}

void UiQueuePump::handle(const UiItem& item) {
  switch (item.kind) {
    case UiItemKind::Log:
      window_.log(std::get<std::string>(item.value));
      return;
    case UiItemKind::Refresh:
      refresh();
      return;
    case UiItemKind::Receiver:
      window_.refresh_receiver(std::get<bool>(item.value));
      return;
    case UiItemKind::Storage:
      storage(std::holds_alternative<std::string>(item.value)
                  ? std::optional<std::string>(std::get<std::string>(item.value))
                  : std::nullopt);
      return;
    case UiItemKind::Info:
      show_box(QMessageBox::Information, std::get<std::string>(item.value));
      return;
    case UiItemKind::Error:
      show_box(QMessageBox::Critical, std::get<std::string>(item.value));
      return;
    case UiItemKind::Announcement:
      window_.announce(std::get<std::string>(item.value));
      return;
    case UiItemKind::Record:
      window_.show_record_state(std::get<std::optional<std::string>>(item.value));
      return;
    case UiItemKind::Call:
      // An empty function is skipped; calling it would throw.
      if (const auto& call = std::get<std::function<void()>>(item.value)) {
        call();
      }
      return;
  }
}

void UiQueuePump::refresh() {
  // The flag is read without the engine's lock: it is one boolean.
  const RefreshDecision decision = throttle_.on_request(sync_.b_sincronizando(), clock_->monotonic());
  if (decision.refresh_devices) {
    window_.refresh_devices();
  }
  if (decision.refresh_readings) {
    window_.refresh_readings();
  }
}

// The window is told of every report, but the desktop notice needs a change from working to
// failing. With a notice at 1000 s, a recovery and a new failure at 3000 s stay silent (2000 <
// 3600); a new failure at 4600 s is announced.
void UiQueuePump::storage(const std::optional<std::string>& fault) {
  window_.refresh_storage(fault);
  const bool starts = fault && !storage_failing_;
  storage_failing_ = fault.has_value();
  if (!starts) {
    return;
  }
  const double now = clock_->monotonic();
  // A disk on the edge of full fails, takes a small write, fails again: one notice.
  if (storage_noticed_at_ && now - *storage_noticed_at_ < STORAGE_NOTICE_AGAIN_SECONDS) {
    return;
  }
  // Set only when a notice goes out, so silenced failures do not extend the hour.
  storage_noticed_at_ = now;
  window_.announce(MainWindow::storage_fault_text(*fault));
}

void UiQueuePump::show_box(QMessageBox::Icon icon, const std::string& text) {
  // Owned by the window, so it stays over it; the pump waits until it closes.
  auto box = std::make_unique<QMessageBox>(icon, QStringLiteral("TARNEL"), QString::fromStdString(text),
                                           QMessageBox::Ok, &window_);
  open_box_ = box.get();
  box->exec();
  // The QPointer turns null when the window deletes its child box during exec(). The unique_ptr
  // must then let go, or the box would be deleted twice.
  if (open_box_.isNull()) {
    // Gone with its parent meanwhile.
    static_cast<void>(box.release());
  }
  open_box_.clear();
}

}  // namespace tarnel

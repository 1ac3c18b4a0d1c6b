#pragma once
// The one road from worker threads to the window: any thread puts items, the
// user-interface thread takes them all off every 100 ms. Refresh requests are
// coalesced so that at most one waits in the queue.

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace tarnel {

enum class UiItemKind { Log, Refresh, Receiver, Info, Error, Announcement, Record, Storage, Call };

struct UiItem {
  UiItemKind kind;
  std::variant<std::monostate, std::string, bool, std::optional<std::string>, std::function<void()>> value;
};

class UiQueue {
 public:
  void put_log(std::string text);
  // Queues a refresh unless one is already waiting.
  void put_refresh();
  void put_receiver(bool connected);
  // Writes to the database fail, and why; nothing once one succeeds again.
  void put_storage(std::optional<std::string> fault);
  void put_info(std::string text);
  void put_error(std::string text);
  // A desktop notification (an alarm the fan-out sent).
  void put_announcement(std::string text);
  // Something a worker has for the window (the workbooks it wrote), run on the user-interface thread.
  void put_call(std::function<void()> call);
  // The record's check ended: its fault, or nothing when the record is intact.
  void put_record(std::optional<std::string> fault);

  // Takes every waiting item, oldest first. Taking a refresh item lets the next
  // request queue a new one.
  std::deque<UiItem> take_all();
  bool empty() const;

 private:
  void put(UiItem item);

  mutable std::mutex mutex_;
  std::deque<UiItem> items_;
  // Guards only the coalescing flag; never held while calling out.
  std::mutex refresh_lock_;
  bool refresh_queued_ = false;
};

}  // namespace tarnel

/*
 * Hands items from worker threads to the user-interface thread: producers append under mutex_, and
 * take_all swaps the whole deque out in one step. The refresh flag has a lock of its own, set
 * before the item is queued and cleared after it is taken; the two locks are never held together.
 */
#include "shell/UiQueue.h"

#include <utility>

namespace tarnel {

void UiQueue::put(UiItem item) {
  const std::lock_guard lock(mutex_);
  items_.push_back(std::move(item));
}

void UiQueue::put_log(std::string text) { put({UiItemKind::Log, std::move(text)}); }

void UiQueue::put_refresh() {
  {
    const std::lock_guard lock(refresh_lock_);
    if (refresh_queued_) {
      return;
    }
    refresh_queued_ = true;
  }
  put({UiItemKind::Refresh, std::monostate{}});
}

void UiQueue::put_receiver(bool connected) { put({UiItemKind::Receiver, connected}); }

// The payload is a plain string or monostate, the two forms UiQueuePump::handle tells apart;
// put_record carries the optional itself.
void UiQueue::put_storage(std::optional<std::string> fault) {
  if (fault) {
    put({UiItemKind::Storage, std::move(*fault)});
  } else {
    put({UiItemKind::Storage, std::monostate{}});
  }
}

void UiQueue::put_info(std::string text) { put({UiItemKind::Info, std::move(text)}); }

void UiQueue::put_record(std::optional<std::string> fault) { put({UiItemKind::Record, std::move(fault)}); }

void UiQueue::put_error(std::string text) { put({UiItemKind::Error, std::move(text)}); }

void UiQueue::put_announcement(std::string text) { put({UiItemKind::Announcement, std::move(text)}); }

void UiQueue::put_call(std::function<void()> call) { put({UiItemKind::Call, std::move(call)}); }

std::deque<UiItem> UiQueue::take_all() {
  std::deque<UiItem> taken;
  {
    const std::lock_guard lock(mutex_);
    taken.swap(items_);
  }
  // Scanned outside mutex_, so producers are not held up. A request arriving before this reset is
  // dropped, but the refresh just taken is still to be handled and covers it.
  for (const auto& item : taken) {
    if (item.kind == UiItemKind::Refresh) {
      const std::lock_guard lock(refresh_lock_);
      refresh_queued_ = false;
      break;
    }
  }
  return taken;
}

bool UiQueue::empty() const {
  const std::lock_guard lock(mutex_);
  return items_.empty();
}

}  // namespace tarnel

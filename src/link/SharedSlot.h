#pragma once
// A std::shared_ptr that several threads read and replace. Holders of an old
// value keep it alive. (std::atomic<std::shared_ptr> would do, but libstdc++ 12
// builds it on a lock bit that ThreadSanitizer cannot see.)

#include <memory>
#include <mutex>
#include <utility>

namespace tarnel {

template <typename T>
class SharedSlot {
 public:
  std::shared_ptr<T> load() const {
    const std::lock_guard lock(mutex_);
    return value_;
  }
  void store(std::shared_ptr<T> value) { exchange(std::move(value)); }
  std::shared_ptr<T> exchange(std::shared_ptr<T> value) {
    const std::lock_guard lock(mutex_);
    std::swap(value_, value);
    return value;  // released by the caller, outside the lock
  }
  // Replaces the value only while it is still `expected`.
  bool replace_if(const std::shared_ptr<T>& expected, std::shared_ptr<T> desired) {
    const std::lock_guard lock(mutex_);
    if (value_ != expected) {
      return false;
    }
    std::swap(value_, desired);
    return true;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<T> value_;
};

}  // namespace tarnel

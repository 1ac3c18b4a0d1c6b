#pragma once
// Waits for a condition that another thread or process brings about. The
// bound only keeps a broken test from hanging; nothing is timed.

#include <chrono>
#include <functional>
#include <thread>

namespace tarnel::test {

inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) {
      return condition();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace tarnel::test

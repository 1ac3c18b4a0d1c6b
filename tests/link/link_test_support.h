#pragma once
// Shared pieces of the link tests: an owner that records what a connection
// reports, sync hooks that count their calls, and a clock that runs faster
// than real time while still letting real answers arrive.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundations/Clock.h"
#include "link/ConnectionOwner.h"
#include "link/SyncHooks.h"
#include "support/eventually.h"

namespace tarnel::test {

// Lines of text gathered from several threads.
class Lines {
 public:
  void add(const std::string& line) {
    const std::lock_guard lock(mutex_);
    lines_.push_back(line);
  }
  std::vector<std::string> all() const {
    const std::lock_guard lock(mutex_);
    return lines_;
  }
  int count(const std::string& line) const {
    const std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& l : lines_) n += l == line ? 1 : 0;
    return n;
  }
  int count_prefix(const std::string& prefix) const {
    const std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& l : lines_) n += l.starts_with(prefix) ? 1 : 0;
    return n;
  }
  bool has(const std::string& line) const { return count(line) > 0; }
  bool has_prefix(const std::string& prefix) const { return count_prefix(prefix) > 0; }
  void clear() {
    const std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Records everything; never closes a connection by itself.
class RecordingOwner final : public ConnectionOwner {
 public:
  void log(const std::string& text) override { logs.add(text); }
  void process_packet(const Bytes& packet) override {
    const std::lock_guard lock(mutex_);
    packets_.push_back(packet);
    if (on_packet) on_packet(packet);
  }
  void mark_connection_dead(const std::string& reason, const SerialConnection*) override { deaths.add(reason); }

  std::vector<Bytes> packets() const {
    const std::lock_guard lock(mutex_);
    return packets_;
  }

  Lines logs;
  Lines deaths;
  std::function<void(const Bytes&)> on_packet;

 private:
  mutable std::mutex mutex_;
  std::vector<Bytes> packets_;
};

class CountingHooks final : public SyncHooks {
 public:
  void process_packet(const Bytes& packet) override {
    {
      const std::lock_guard lock(mutex_);
      packets_.push_back(packet);
    }
    if (on_packet) on_packet(packet);
  }
  bool b_sincronizando() const override { return sincronizando.load(); }
  void _vigilar_sincronizacion() override { ++watchdog_steps; }
  void _reset_sync_state() override { ++resets; }

  std::vector<Bytes> packets() const {
    const std::lock_guard lock(mutex_);
    return packets_;
  }

  std::atomic<bool> sincronizando{false};
  std::atomic<int> watchdog_steps{0};
  std::atomic<int> resets{0};
  std::function<void(const Bytes&)> on_packet;

 private:
  mutable std::mutex mutex_;
  std::vector<Bytes> packets_;
};

// Time that moves only through sleeps and advance(), like ManualClock, but each
// sleep also lasts 1/scale of its length in real time. An answer that really
// arrives is seen within that window; a missing one costs a fraction of its
// time-out; and no stall of the machine can make a port settle early.
class ScaledClock final : public Clock {
 public:
  explicit ScaledClock(double scale = 5.0) : scale_(scale) {}

  double monotonic() const override {
    const std::lock_guard lock(mutex_);
    return now_;
  }
  std::int64_t wall_seconds() const override { return 1742216400 + static_cast<std::int64_t>(monotonic()); }
  void sleep_for(double seconds) override {
    if (seconds <= 0) return;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds / scale_));
    const std::lock_guard lock(mutex_);
    now_ += seconds;
  }
  void advance(double seconds) {
    const std::lock_guard lock(mutex_);
    now_ += seconds;
  }

 private:
  mutable std::mutex mutex_;
  double scale_;
  double now_ = 1000.0;
};

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace tarnel::test

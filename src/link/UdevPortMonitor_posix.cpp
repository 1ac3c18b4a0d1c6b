/*
 * Waits for tty devices to come or go by polling two descriptors: udev's netlink socket and an
 * eventfd. wait sleeps on both and returns true only for an added or removed port; interrupt
 * writes to the eventfd to end the wait with false. create hands over an object only when every
 * resource was obtained, so the other methods use them without null checks.
 */
#include "link/UdevPortMonitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace tarnel {

std::unique_ptr<PortChangeMonitor> system_port_monitor() { return UdevPortMonitor::create(); }

std::unique_ptr<UdevPortMonitor> UdevPortMonitor::create() {
  udev* context = udev_new();
  if (context == nullptr) {
    return nullptr;
  }
  // Without udevd nobody relays the kernel's events: listen to the kernel.
  const char* source = ::access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, source);
  // Non-blocking, so neither the read in wait nor the write in interrupt can stall.
  const int wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Any of these steps may fail with the others done, so the cleanup tests each resource before
  // releasing it.
  if (monitor == nullptr || wake_fd < 0 || udev_monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor) < 0) {
    if (wake_fd >= 0) {
      ::close(wake_fd);
    }
    if (monitor != nullptr) {
      udev_monitor_unref(monitor);
    }
    udev_unref(context);
    return nullptr;
  }
  return std::unique_ptr<UdevPortMonitor>(new UdevPortMonitor(context, monitor, wake_fd));
}

UdevPortMonitor::UdevPortMonitor(udev* context, udev_monitor* monitor, int wake_fd)
    : context_(context), monitor_(monitor), wake_fd_(wake_fd) {}

UdevPortMonitor::~UdevPortMonitor() {
  ::close(wake_fd_);
  udev_monitor_unref(monitor_);
  udev_unref(context_);
}

bool UdevPortMonitor::drain_events() {
  // A burst gives one answer: three queued "add" events make a single true. Other actions, such as
  // "change", are taken off the queue but do not count.
  bool port_event = false;
  // The socket is non-blocking: receive until the queue is empty.
  while (udev_device* device = udev_monitor_receive_device(monitor_)) {
    const char* action = udev_device_get_action(device);
    if (action != nullptr && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0)) {
      port_event = true;
    }
    udev_device_unref(device);
  }
  return port_event;
}

bool UdevPortMonitor::wait(double seconds) {
  using Clock = std::chrono::steady_clock;
  // Fixed once, so events that are not about a port do not lengthen the wait.
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (;;) {
    // Rounded up so that the wait does not end early: 0.4 ms left polls for 1 ms, not 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    std::array<pollfd, 2> fds{{{udev_monitor_get_fd(monitor_), POLLIN, 0}, {wake_fd_, POLLIN, 0}}};
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<std::int64_t>(0, left)));
    if (ready < 0 && errno != EINTR) {
      return false;
    }
    // The interrupt is tested first and wins over a port event, which stays queued for the next
    // wait. Reading sets the counter to zero, so several interrupts end one wait.
    if ((fds[1].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const auto n = ::read(wake_fd_, &count, sizeof count);
      return false;
    }
    if ((fds[0].revents & POLLIN) != 0 && drain_events()) {
      return true;
    }
    if (ready == 0 || left <= 0) {
      return false;
    }
  }
}

void UdevPortMonitor::interrupt() {
  // The counter keeps its value until read, so an interrupt sent while nobody waits ends the next
  // wait at once.
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto n = ::write(wake_fd_, &one, sizeof one);
}

}  // namespace tarnel

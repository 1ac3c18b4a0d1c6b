// The self-pipe: the handler does the one async-signal-safe thing it needs,
// a write(2); everything else happens on the user-interface thread.
#include "shell/TerminationSignals.h"

#include <fcntl.h>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <QSocketNotifier>

namespace tarnel {

namespace {

// The handler's only way to the pipe; a signal handler gets no argument of ours.
std::atomic<int> signal_write_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free descriptor");

extern "C" void on_termination_signal(int /*signal*/) {
  const int saved = errno;
  const int fd = signal_write_fd.load();
  if (fd >= 0) {
    const char byte = 1;
    // A full pipe already holds a wake-up: a lost byte loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = saved;
}

constexpr std::array<int, 2> kSignals{SIGTERM, SIGINT};

}  // namespace

struct TerminationSignals::Impl {
  std::array<int, 2> fds{-1, -1};
  std::array<struct sigaction, kSignals.size()> previous{};
  std::unique_ptr<QSocketNotifier> notifier;
  std::function<void()> callback;

  ~Impl() {
    notifier.reset();  // before its descriptor goes
    for (const int fd : fds) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }
};

TerminationSignals::TerminationSignals() : impl_(std::make_unique<Impl>()) {
  if (signal_write_fd.load() >= 0) {
    throw std::logic_error("TerminationSignals: only one instance at a time");
  }
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, impl_->fds.data()) != 0) {
    throw std::system_error(errno, std::generic_category(), "socketpair");
  }
  impl_->notifier = std::make_unique<QSocketNotifier>(impl_->fds[1], QSocketNotifier::Read);
  QObject::connect(impl_->notifier.get(), &QSocketNotifier::activated, [impl = impl_.get()] {
    std::array<char, 64> drained{};
    while (::read(impl->fds[1], drained.data(), drained.size()) > 0) {
    }
    if (impl->callback) {
      impl->callback();
    }
  });

  signal_write_fd.store(impl_->fds[0]);
  struct sigaction action {};
  action.sa_handler = on_termination_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    sigaction(kSignals[i], &action, &impl_->previous[i]);
  }
}

TerminationSignals::~TerminationSignals() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    sigaction(kSignals[i], &impl_->previous[i], nullptr);
  }
  signal_write_fd.store(-1);
}

void TerminationSignals::on_signal(std::function<void()> callback) { impl_->callback = std::move(callback); }

}  // namespace tarnel

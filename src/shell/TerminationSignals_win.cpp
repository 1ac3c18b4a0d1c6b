// A windowed Windows program gets no SIGTERM. The session's end reaches it
// through the toolkit, which ends the event loop; TarnelApp::run then runs
// the shutdown.
#include "shell/TerminationSignals.h"

#include <utility>

namespace tarnel {

struct TerminationSignals::Impl {
  std::function<void()> callback;
};

TerminationSignals::TerminationSignals() : impl_(std::make_unique<Impl>()) {}

TerminationSignals::~TerminationSignals() = default;

void TerminationSignals::on_signal(std::function<void()> callback) { impl_->callback = std::move(callback); }

}  // namespace tarnel

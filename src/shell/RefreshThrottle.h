#pragma once
// While a download runs the engine asks for a refresh after every page or
// batch; the window redraws at most once a second then, and leaves the
// readings table alone until the download ends.

namespace tarnel {

struct RefreshDecision {
  bool refresh_devices = false;
  bool refresh_readings = false;
};

class RefreshThrottle {
 public:
  static constexpr double SYNC_UI_REFRESH_SECONDS = 1.0;

  // A refresh request taken off the queue at monotonic time `now`. A request
  // that is throttled is dropped, not postponed.
  RefreshDecision on_request(bool sincronizando, double now);

 private:
  double last_sync_ui_refresh_ = 0.0;
};

}  // namespace tarnel

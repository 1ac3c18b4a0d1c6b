/*
 * Decides which refresh requests redraw, timing downloads from the last accepted request,
 * whichever kind it was.
 */
#include "shell/RefreshThrottle.h"

namespace tarnel {

RefreshDecision RefreshThrottle::on_request(bool sincronizando, double now) {
  if (sincronizando && now - last_sync_ui_refresh_ < SYNC_UI_REFRESH_SECONDS) {
    return {};
  }
  last_sync_ui_refresh_ = now;
  return {true, !sincronizando};
}

}  // namespace tarnel

/*
 * Decides when a port may be probed again. refresh_presence starts the settle time of a new port,
 * record_failure moves its retry time out and record_success clears it; ready and next_ready_time
 * apply the same two limits. Times are seconds on the caller's clock, so the calls must share one
 * clock. Each public method holds the mutex throughout and returns copies, but two calls in a row
 * are not one atomic step.
 */
#include "link/PortRecords.h"

#include <algorithm>
#include <cmath>

#include "link/link_constants.h"

namespace tarnel {

namespace {

// Returns a copy and, unlike operator[], adds no entry for an unknown key.
template <typename Map>
std::optional<typename Map::mapped_type> lookup(const Map& map, const std::string& key) {
  const auto it = map.find(key);
  if (it == map.end()) {
    return std::nullopt;
  }
  return it->second;
}

}  // namespace

void PortRecords::refresh_presence(const std::set<std::string>& present, double now) {
  const std::lock_guard lock(mutex_);
  // Collected first, because erasing from the map inside the loop over it would invalidate the
  // loop's iterator.
  std::set<std::string> gone;
  for (const auto& [identity, seen] : _port_first_seen) {
    if (!present.contains(identity)) {
      gone.insert(identity);
    }
  }
  for (const std::string& identity : gone) {
    _port_first_seen.erase(identity);
    _port_retry_after.erase(identity);
    _port_failures.erase(identity);
    _port_failure_log_after.erase(identity);
  }
  for (const std::string& identity : present) {
    // try_emplace keeps the time of a port already known; overwriting it would restart the settle
    // time at every scan.
    _port_first_seen.try_emplace(identity, now);
  }
}

bool PortRecords::ready(const std::string& identity, double now, double settle_seconds) const {
  const std::lock_guard lock(mutex_);
  const auto seen = lookup(_port_first_seen, identity);
  if (seen && now - *seen < settle_seconds) {
    return false;
  }
  const auto retry = lookup(_port_retry_after, identity);
  return !retry || now >= *retry;
}

void PortRecords::restart_settle(const std::string& identity, double now) {
  const std::lock_guard lock(mutex_);
  _port_first_seen[identity] = now;
}

double PortRecords::record_failure(const std::string& identity, double now, double minimum_delay, bool silent) {
  const std::lock_guard lock(mutex_);
  const int failures = ++_port_failures[identity];
  // With the 0.5 s and 5 s of the header the delays run 0.5, 1, 2, 4, then 5 (8 cut down). The
  // capped exponent keeps the power small however long the failures go on.
  double backoff = std::min(USB_RETRY_MAX_SECONDS, USB_RETRY_MIN_SECONDS * std::ldexp(1.0, std::min(failures - 1, 4)));
  const int beyond = failures - USB_SILENT_FAILURES_BEFORE_LONGER_WAITS;
  // Going by the header's figures, the seventh silent failure gives 10 s, then 20, 40 and 60 (80
  // cut down). One success puts the identity among the known transports and ends these longer
  // waits for good.
  if (silent && beyond > 0 && !_known_receiver_transports.contains(identity)) {
    backoff = std::min(USB_RETRY_SILENT_MAX_SECONDS, USB_RETRY_MAX_SECONDS * std::ldexp(1.0, std::min(beyond, 8)));
  }
  const double delay = std::max(minimum_delay, backoff);
  const auto [it, added] = _port_retry_after.try_emplace(identity, now + delay);
  if (!added) {
    it->second = std::max(it->second, now + delay);
  }
  return delay;
}

std::optional<double> PortRecords::next_ready_time(const std::vector<std::string>& identities, double now,
                                                  double settle_seconds) const {
  const std::lock_guard lock(mutex_);
  std::optional<double> earliest;
  for (const std::string& identity : identities) {
    double ready = now;
    // The later limit counts: at now 10, seen at 9.5 with 1 s to settle and a retry time of 12,
    // the port is ready at 12.
    if (const auto seen = lookup(_port_first_seen, identity)) {
      ready = std::max(ready, *seen + settle_seconds);
    }
    if (const auto retry = lookup(_port_retry_after, identity)) {
      ready = std::max(ready, *retry);
    }
    // Identities that are ready already add no time, so the result is empty when nothing has to be
    // waited for.
    if (ready > now && (!earliest || ready < *earliest)) {
      earliest = ready;
    }
  }
  return earliest;
}

bool PortRecords::take_failure_log_turn(const std::string& identity, double now) {
  const std::lock_guard lock(mutex_);
  const auto next = lookup(_port_failure_log_after, identity);
  if (next && now < *next) {
    return false;
  }
  // Test and booking happen under one lock, so two threads cannot both take the same turn.
  _port_failure_log_after[identity] = now + USB_FAILURE_LOG_SECONDS;
  return true;
}

std::optional<std::string> PortRecords::record_success(const std::string& identity, const std::string& port_name,
                                                       const std::string& transport) {
  const std::lock_guard lock(mutex_);
  _port_failures.erase(identity);
  _port_retry_after.erase(identity);
  _port_failure_log_after.erase(identity);
  _known_receiver_transports[identity] = transport;
  _preferred_receiver_identity = identity;
  std::optional<std::string> previous;
  // The name is empty until the first success, which therefore reports no earlier port.
  if (!_last_receiver_port.empty() && _last_receiver_port != port_name) {
    previous = _last_receiver_port;
  }
  _last_receiver_port = port_name;
  return previous;
}

std::optional<std::string> PortRecords::known_transport(const std::string& identity) const {
  const std::lock_guard lock(mutex_);
  return lookup(_known_receiver_transports, identity);
}

std::string PortRecords::preferred_identity() const {
  const std::lock_guard lock(mutex_);
  return _preferred_receiver_identity;
}

std::string PortRecords::last_receiver_port() const {
  const std::lock_guard lock(mutex_);
  return _last_receiver_port;
}

int PortRecords::failures(const std::string& identity) const {
  const std::lock_guard lock(mutex_);
  return lookup(_port_failures, identity).value_or(0);
}

std::optional<double> PortRecords::retry_after(const std::string& identity) const {
  const std::lock_guard lock(mutex_);
  return lookup(_port_retry_after, identity);
}

std::optional<double> PortRecords::first_seen(const std::string& identity) const {
  const std::lock_guard lock(mutex_);
  return lookup(_port_first_seen, identity);
}

}  // namespace tarnel

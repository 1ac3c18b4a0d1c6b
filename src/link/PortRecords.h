#pragma once
// What discovery remembers per port identity: when it appeared, when it may be
// probed again, how often it failed, when its failure may be logged again, and
// which transport last worked. Written by the scan thread and by
// mark_connection_dead on a reader thread, hence the lock.

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarnel {

class PortRecords {
 public:
  // Forgets the settle, retry and failure records of identities no longer present
  // and starts the settle time of the new ones. Transports stay known.
  void refresh_presence(const std::set<std::string>& present, double now);
  // Present for the settle time and past its retry time.
  bool ready(const std::string& identity, double now, double settle_seconds) const;
  // The identity must settle again from now (after its connection died).
  void restart_settle(const std::string& identity, double now);
  // Counts a failure and pushes the retry time out: 0.5 s doubling to 5 s, at
  // least minimum_delay, never earlier than already set. A `silent` failure (the
  // port opened, nothing answered) of an identity that never answered goes on
  // doubling after its sixth, up to 60 s. Returns the delay.
  double record_failure(const std::string& identity, double now, double minimum_delay, bool silent = false);
  // The earliest time after `now` at which one of the identities is ready, if any.
  std::optional<double> next_ready_time(const std::vector<std::string>& identities, double now,
                                        double settle_seconds) const;
  // True when a failure line may be written now; then the next is 5 s away.
  bool take_failure_log_turn(const std::string& identity, double now);
  // Forgets the failures, remembers transport and port, prefers the identity.
  // Returns the previous receiver port when it differs from this one.
  std::optional<std::string> record_success(const std::string& identity, const std::string& port_name,
                                            const std::string& transport);

  std::optional<std::string> known_transport(const std::string& identity) const;
  std::string preferred_identity() const;
  std::string last_receiver_port() const;
  int failures(const std::string& identity) const;
  std::optional<double> retry_after(const std::string& identity) const;
  std::optional<double> first_seen(const std::string& identity) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, double> _port_first_seen;
  std::map<std::string, double> _port_retry_after;
  std::map<std::string, int> _port_failures;
  std::map<std::string, double> _port_failure_log_after;
  std::map<std::string, std::string> _known_receiver_transports;
  std::string _preferred_receiver_identity;
  std::string _last_receiver_port;
};

}  // namespace tarnel

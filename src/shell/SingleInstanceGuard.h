#pragma once
// One instance per user session. A second start asks the first to show its
// window and ends. Two instances on one receiver and one database would split
// the serial stream and overwrite each other's snapshot at close, so the
// guard holds on every system: named kernel objects on Windows, a per-user
// lock file and a local socket elsewhere.

#include <memory>
#include <string>
#include <string_view>

namespace tarnel {

class SingleInstanceGuard {
 public:
  // Creates or opens the named objects; throws std::system_error when the
  // instance marker (or the first instance's show channel) cannot be created.
  explicit SingleInstanceGuard(std::string_view application_id = "Tarnel.Desktop");
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  bool is_primary() const { return is_primary_; }
  // Second instance: asks the first one to show its window; failures are dropped.
  void request_show();
  // First instance, polled from the user-interface thread every 150 ms: true
  // when at least one show request arrived since the last poll (requests in
  // between merge into one).
  bool poll_show_request();
  void close();

  // Letters and digits (of any script), ".", "-" and "_" stay; the rest becomes "_".
  static std::string sanitised_id(std::string_view application_id);
  // "{id}.Singleton.v1" and "{id}.Show.v1"; Windows prefixes them with "Local\".
  static std::string mutex_name(std::string_view application_id);
  static std::string event_name(std::string_view application_id);

 private:
  struct Handles;
  bool is_primary_ = true;
  std::unique_ptr<Handles> handles_;
};

}  // namespace tarnel

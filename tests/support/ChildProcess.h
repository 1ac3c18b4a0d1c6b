#pragma once
// A program started with its own environment, its output in files, watched
// and signalled by a test.

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/eventually.h"

namespace tarnel::test {

class ChildProcess {
 public:
  // The test's own environment with `changes` applied: a value replaces or
  // adds the variable, nullopt removes it. stdin is /dev/null.
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::map<std::string, std::optional<std::string>>& changes,
               const std::filesystem::path& output_folder);
  // A child still running is killed and reaped.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // POSIX: the signal. Windows has none: the process is terminated with 128 + signal.
  void send(int signal) const;
  // The exit status, or nullopt when it is still running after `bound`
  // (or ended by a signal: then -signal).
  std::optional<int> wait(std::chrono::milliseconds bound);

  std::string stdout_text() const;
  std::string stderr_text() const;

 private:
#ifdef _WIN32
  void* process_ = nullptr;  // the process HANDLE
#else
  pid_t pid_ = -1;
#endif
  std::optional<int> status_;
  std::filesystem::path out_;
  std::filesystem::path err_;
};

}  // namespace tarnel::test

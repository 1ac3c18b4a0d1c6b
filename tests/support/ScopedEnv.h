#pragma once
// Sets (or, with nullopt, unsets) an environment variable for one scope, then
// restores what it was.

#include <optional>
#include <string>

namespace tarnel::test {

class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace tarnel::test

#include "support/ScopedEnv.h"

#include <cstdlib>
#include <utility>

#include "foundations/environment.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tarnel::test {

namespace {

#ifdef _WIN32
std::wstring widen(const std::string& utf8) {
  std::wstring out(utf8.size(), L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                                    static_cast<int>(out.size()));
  out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return out;
}
#endif

// Through the wide environment on Windows, which the program reads (and which
// keeps non-ASCII values); an empty value there removes the variable.
void set_variable(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  _wputenv_s(widen(name).c_str(), value ? widen(*value).c_str() : L"");
#else
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
#endif
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), old_(environment_text(name_.c_str())) {
  set_variable(name_, value);
}

ScopedEnv::~ScopedEnv() { set_variable(name_, old_); }

}  // namespace tarnel::test

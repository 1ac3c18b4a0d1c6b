// Win32 side of the environment: the CRT's wide copy, kept in step with
// _wputenv and with what the process was started with. No Qt here.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "foundations/environment.h"

namespace tarnel {

namespace {

std::wstring widen(const char* utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (n <= 0) {
    return {};
  }
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), n);
  out.resize(static_cast<std::size_t>(n - 1));
  return out;
}

std::string narrow(const wchar_t* wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) {
    return {};
  }
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n - 1));
  return out;
}

}  // namespace

std::optional<std::string> environment_text(const char* name) {
  if (const wchar_t* value = _wgetenv(widen(name).c_str())) {
    return narrow(value);
  }
  return std::nullopt;
}

}  // namespace tarnel

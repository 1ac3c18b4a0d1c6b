// Win32 side of the folder helpers; no Qt here, so mingw-w64 can check it.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "foundations/folders.h"

namespace tarnel {

// With USERPROFILE unset or empty, HOMEDRIVE and HOMEPATH are joined: C: and \Users\me give
// C:\Users\me.
std::filesystem::path home_dir() {
  if (const wchar_t* profile = _wgetenv(L"USERPROFILE"); profile != nullptr && *profile != L'\0') {
    return profile;
  }
  const wchar_t* drive = _wgetenv(L"HOMEDRIVE");
  const wchar_t* path = _wgetenv(L"HOMEPATH");
  if (drive != nullptr && path != nullptr) {
    return std::filesystem::path(drive) / path;
  }
  return std::filesystem::current_path();
}

std::filesystem::path executable_dir() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      return std::filesystem::current_path();
    }
    // A cut-off name returns a count equal to the buffer size, so only a smaller count proves that
    // the whole path fitted. Otherwise the buffer doubles, from 260 to 520 to 1040 characters, and
    // the call is repeated.
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer).parent_path();
    }
    buffer.resize(buffer.size() * 2);
  }
}

void open_folder(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", folder.wstring().c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success with a value above 32; the returned handle is not a real one and
  // serves only as this number.
  if (result <= 32) {
    throw std::runtime_error("No se pudo abrir la carpeta " + path_text(folder) + " (codigo " +
                             std::to_string(static_cast<long long>(result)) + ")");
  }
}

}  // namespace tarnel

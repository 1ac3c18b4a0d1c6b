/*
 * Finds the build tree by climbing from the running executable, so the result does not depend on
 * the working directory.
 */
#include "support/build_tree.h"

#include <stdexcept>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tarnel::test {

namespace {

std::filesystem::path this_program() {
#ifdef _WIN32
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) {
      throw std::runtime_error("GetModuleFileNameW failed");
    }
    // A length equal to the buffer's size means the path was cut off, so the buffer doubles (260,
    // 520, ...) until it fits.
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
#else
  return std::filesystem::canonical("/proc/self/exe");
#endif
}

std::filesystem::path find_root() {
  const std::filesystem::path program = this_program();
  for (std::filesystem::path dir = program.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    std::error_code ignored;
    if (std::filesystem::exists(dir / "CMakeCache.txt", ignored)) {
      return dir;
    }
    // The root folder is its own parent; without this check the climb would never end.
    if (dir == dir.parent_path()) {
      break;
    }
  }
  throw std::runtime_error("no build tree (CMakeCache.txt) above " + program.string());
}

}  // namespace

std::filesystem::path in_build_tree(std::string_view relative) {
  // Searched once, on the first call; if that throws, the next call searches again.
  static const std::filesystem::path root = find_root();
  return (root / std::filesystem::path(relative)).lexically_normal();
}

}  // namespace tarnel::test

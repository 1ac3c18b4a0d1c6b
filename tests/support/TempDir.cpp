/*
 * Creates a uniquely named folder on construction and deletes the whole tree on destruction. A
 * failure to create it throws, so a constructed object has a folder.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tarnel::test {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

#ifdef _WIN32
// No mkdtemp: a random name, taken only when the folder did not exist yet.
TempDir::TempDir(const std::filesystem::path& base) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate = base / ("tarnel-test-" + std::to_string(random()));
    // False means that the name is taken, and the loop tries another; other errors throw at once.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no temporary folder could be made");
}
#else
TempDir::TempDir(const std::filesystem::path& base) {
  std::string pattern = (base / "tarnel-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable buffer.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}
#endif

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace tarnel::test

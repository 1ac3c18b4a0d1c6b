#pragma once
// A fresh folder below the system's temporary folder (or below `base`, e.g.
// /dev/shm for a database on tmpfs), removed with its contents.

#include <filesystem>

namespace tarnel::test {

class TempDir {
 public:
  TempDir();
  explicit TempDir(const std::filesystem::path& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

 private:
  std::filesystem::path path_;
};

}  // namespace tarnel::test

#pragma once
// A database that can no longer be opened, read or written, while this lives:
// its file and companions are moved aside and a folder takes the file's name,
// as a disk that went away or a file that another program locked would look.
// Needs no privilege, so it works as root and on any file system.

#include <filesystem>

namespace tarnel::test {

class BdInaccesible {
 public:
  explicit BdInaccesible(std::filesystem::path bd);
  // Puts the database back, as it was.
  ~BdInaccesible();
  BdInaccesible(const BdInaccesible&) = delete;
  BdInaccesible& operator=(const BdInaccesible&) = delete;

  void restaurar();

 private:
  std::filesystem::path bd_;
  bool activa_ = true;
};

}  // namespace tarnel::test

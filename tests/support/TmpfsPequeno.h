#pragma once
// A small tmpfs mounted on a fresh folder, for tests of a full or read-only
// disk under real files; unmounted and removed with the object. Mounting
// needs root (CAP_SYS_ADMIN): where it cannot, `motivo()` says why and the
// test skips with it. Linux only.

#include <cstddef>
#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace tarnel::test {

class TmpfsPequeno {
 public:
  explicit TmpfsPequeno(std::size_t kib);
  ~TmpfsPequeno();
  TmpfsPequeno(const TmpfsPequeno&) = delete;
  TmpfsPequeno& operator=(const TmpfsPequeno&) = delete;

  bool montado() const { return montado_; }
  // Why it could not be mounted.
  const std::string& motivo() const { return motivo_; }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(const std::filesystem::path& child) const { return dir_ / child; }

  // Takes every free byte with a filler file, as a full disk; `vaciar` removes it.
  void llenar();
  void vaciar();
  // Remounts it read-only, or writable again; false when the remount failed.
  bool solo_lectura(bool si);

 private:
  TempDir dir_;
  bool montado_ = false;
  std::string motivo_;
};

}  // namespace tarnel::test

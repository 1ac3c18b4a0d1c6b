#pragma once
// A file made immutable (chattr +i) while this lives: nobody, root included,
// can write it, rename it or remove it. Linux file systems that keep the flag
// (ext4, xfs, btrfs) and the privilege to set it are needed: `activo` tells
// whether it took, so that a test can skip with a reason where it cannot.

#include <filesystem>

namespace tarnel::test {

class FicheroInmutable {
 public:
  explicit FicheroInmutable(std::filesystem::path fichero);
  ~FicheroInmutable();
  FicheroInmutable(const FicheroInmutable&) = delete;
  FicheroInmutable& operator=(const FicheroInmutable&) = delete;

  bool activo() const { return activo_; }
  void liberar();

 private:
  std::filesystem::path fichero_;
  bool activo_ = false;
};

}  // namespace tarnel::test

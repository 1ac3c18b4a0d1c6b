#pragma once
// A file is written under a temporary name beside its final one and renamed
// into place only when complete, so that a failed export never leaves a
// half-written file under the final name. Unconfirmed, it is removed.

#include <filesystem>

namespace tarnel {

class FicheroTemporal {
 public:
  explicit FicheroTemporal(std::filesystem::path destino);
  ~FicheroTemporal();
  FicheroTemporal(const FicheroTemporal&) = delete;
  FicheroTemporal& operator=(const FicheroTemporal&) = delete;

  const std::filesystem::path& ruta() const { return temporal_; }
  const std::filesystem::path& destino() const { return destino_; }
  // Replaces the destination with the temporary file; throws std::runtime_error.
  void confirmar();

 private:
  std::filesystem::path destino_;
  std::filesystem::path temporal_;
  bool confirmado_ = false;
};

}  // namespace tarnel

#pragma once
// A file is written under a temporary name beside its final one and renamed
// into place only when complete, so that a failed export never leaves a
// half-written file under the final name (nor, after a power cut, an empty
// one: the confirmation is durable). Unconfirmed, it is removed.

#include <filesystem>
#include <string>

namespace tarnel {

class FicheroTemporal {
 public:
  // The temporary is "." + the destination's name + a unique part + ".tmp", or,
  // with a prefix, the prefix + the unique part + ".tmp".
  explicit FicheroTemporal(std::filesystem::path destino, const std::string& prefijo = {});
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

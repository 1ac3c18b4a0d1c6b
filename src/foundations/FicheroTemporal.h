#pragma once
// A file is written under a temporary name beside its final one and renamed
// into place only when complete, so that a failed export never leaves a
// half-written file under the final name (nor, after a power cut, an empty
// one: the confirmation is durable). Unconfirmed, it is removed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

  // A temporary file of a run that ended before it could confirm or remove it
  // (a kill in the middle of a write).
  struct Sobrante {
    std::filesystem::path ruta;
    std::uintmax_t bytes = 0;
    // Why it could not be removed; nothing when it was.
    std::optional<std::string> error;
  };
  // Whether `nombre` is one this class gives: "." + a name + "." + the unique
  // part + ".tmp", or one of `prefijos` + the unique part + ".tmp".
  static bool es_nombre_temporal(std::string_view nombre, const std::vector<std::string>& prefijos = {});
  // Removes the regular files of `carpeta` (not its subfolders) whose names
  // es_nombre_temporal accepts, and says which; nothing else is touched. A
  // folder that cannot be listed gives nothing.
  static std::vector<Sobrante> quitar_sobrantes(const std::filesystem::path& carpeta,
                                                const std::vector<std::string>& prefijos = {});

 private:
  std::filesystem::path destino_;
  std::filesystem::path temporal_;
  bool confirmado_ = false;
};

}  // namespace tarnel

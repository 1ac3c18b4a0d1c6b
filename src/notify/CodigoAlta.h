#pragma once
// The installation's subscription code: six random digits that a chat must
// send with "/avisos" to receive alarms. Kept in "codigoAlta.txt" in the data
// folder and made on first need. Thread-safe.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel {

inline constexpr std::string_view FICHERO_CODIGO_ALTA = "codigoAlta.txt";

class CodigoAlta {
 public:
  explicit CodigoAlta(std::filesystem::path ruta);

  // The code; made and stored when the file is absent or does not hold one.
  // Throws std::runtime_error when a new code cannot be stored.
  std::string valor();
  // True when `candidato` is the code; the comparison takes the same time
  // whatever digits match.
  bool comprueba(std::string_view candidato);

  // Six random decimal digits, uniformly drawn from the system's source.
  static std::string generar();

 private:
  std::filesystem::path ruta_;
  std::mutex mutex_;
  std::optional<std::string> codigo_;
};

}  // namespace tarnel

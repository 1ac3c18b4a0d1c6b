#pragma once
// Whole-file reads and replacing writes of the small Telegram files.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel {

// The bytes of the file, or nothing when it is absent or unreadable.
std::optional<std::string> leer_fichero(const std::filesystem::path& ruta);
// Replaces the file with `contenido` through a temporary file in the same
// folder and one rename, so that a crash leaves the old or the new file, never
// a cut one. Throws std::runtime_error; the old file then stays as it was.
void escribir_fichero(const std::filesystem::path& ruta, std::string_view contenido);

}  // namespace tarnel

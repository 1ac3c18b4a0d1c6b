#pragma once
// Replacing writes of the small Telegram files; foundations/lectura_fichero.h
// reads them back.

#include <filesystem>
#include <string_view>

namespace tarnel {

// Replaces the file with `contenido` through a temporary file in the same
// folder and one rename, so that a crash leaves the old or the new file, never
// a cut one. Throws std::runtime_error; the old file then stays as it was.
void escribir_fichero(const std::filesystem::path& ruta, std::string_view contenido);

}  // namespace tarnel

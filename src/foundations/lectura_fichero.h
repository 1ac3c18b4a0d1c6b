#pragma once
// The program's one whole-file read: its settings, state and Telegram files
// are small, so each is taken into memory at once and parsed from there.

#include <filesystem>
#include <optional>
#include <string>

namespace tarnel {

// The file's bytes as they are (a binary read), or nothing when it cannot be
// opened: absent, or not allowed. Once it is open, a read that fails (a folder
// by that name) throws libstdc++'s std::ios_base::failure.
std::optional<std::string> leer_fichero(const std::filesystem::path& ruta);

}  // namespace tarnel

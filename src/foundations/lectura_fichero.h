#pragma once
// The program's one whole-file read: its settings, state and Telegram files
// are small, so each is taken into memory at once and parsed from there.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarnel {

// The file's bytes as they are (a binary read), or nothing when it cannot be
// opened: absent, or not allowed. Once it is open, a read that fails (a folder
// by that name) throws libstdc++'s std::ios_base::failure.
std::optional<std::string> leer_fichero(const std::filesystem::path& ruta);

// Settings and state files are a few hundred bytes; one far beyond that is
// damaged or not ours, and reading it whole could take the memory of the
// whole machine.
inline constexpr std::uintmax_t LIMITE_FICHERO_AJUSTES = std::uintmax_t{1024} * 1024;
// Their JSON is two or three levels deep; far deeper nesting is refused
// before any parser or writer walks it.
inline constexpr int PROFUNDIDAD_MAXIMA_JSON_AJUSTES = 64;

// A settings file refused unread; what() says why, in the user's words.
class FicheroRechazado : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The deepest nesting of arrays and objects in a JSON text (0 for a bare
// value); brackets inside strings do not count.
int profundidad_json(std::string_view texto);

// A settings or state file holding JSON, read as leer_fichero reads (nothing
// when it cannot be opened, std::ios_base::failure when it cannot be read
// once open); FicheroRechazado when it is larger than LIMITE_FICHERO_AJUSTES
// (found without reading it whole) or nests deeper than
// PROFUNDIDAD_MAXIMA_JSON_AJUSTES. Whether the text is valid JSON is the
// caller's to check.
std::optional<std::string> leer_json_ajustes(const std::filesystem::path& ruta);

}  // namespace tarnel

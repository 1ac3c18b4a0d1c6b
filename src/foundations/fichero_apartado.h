#pragma once
// A file the program cannot read may be all the user has of something (the
// history, the list of who gets the alarms): before anything can write its
// name again it is renamed aside, byte for byte, never deleted.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tarnel {

// "{stem}.{etiqueta}-{AAAAMMDD-HHMMSS}{extension}" beside `ruta`, the local
// time `ahora`; "-2", "-3"... added when an earlier one holds that name.
std::filesystem::path nombre_apartado(const std::filesystem::path& ruta, std::string_view etiqueta, std::int64_t ahora);

// Renames `ruta` to its set-aside name; where it now is, or nothing when it
// could not be renamed (it then stays where it was).
std::optional<std::filesystem::path> apartar_fichero(const std::filesystem::path& ruta, std::string_view etiqueta,
                                                     std::int64_t ahora);

}  // namespace tarnel

#pragma once
// tarnel-exportar --guardar-contrasena mqtt|correo: a password given on the
// standard input (never on the command line, where other users could see it)
// goes to the platform's secret store, and the settings file of the data
// folder names it there, as the settings dialogs do.

#include <filesystem>
#include <iosfwd>
#include <string>

namespace tarnel {

// `destino` is "mqtt" or "correo"; the first line of `entrada` is the password
// (an empty one is refused). 0 when stored, 1 on an error (in Spanish on `errores`).
int guardar_contrasena(const std::string& destino, const std::filesystem::path& datos, std::istream& entrada,
                       std::ostream& salida, std::ostream& errores);

}  // namespace tarnel

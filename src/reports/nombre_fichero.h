#pragma once
// A device name becomes part of a file name: whatever the user typed must
// neither leave the export folder nor make the save fail.

#include <string>
#include <string_view>

#include "model/Dispositivo.h"

namespace tarnel {

// `nombre` with every character that a Windows or POSIX file name cannot hold
// replaced by "_", trailing dots and blanks removed; `respaldo` when that leaves
// nothing, "." or "..".
std::string nombre_fichero_seguro(std::string_view nombre, std::string_view respaldo);

// The device's name, or its identifier's decimal text when the name is empty,
// made safe for a file name.
std::string nombre_base_exportacion(const Dispositivo& device);

}  // namespace tarnel

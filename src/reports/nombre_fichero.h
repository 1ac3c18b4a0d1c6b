#pragma once
// A device name becomes part of a file name: whatever the user typed must
// neither leave the export folder nor make the save fail.

#include <memory>
#include <span>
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

// The same among the registered devices (registration order): when a device
// before it has the same base name (letter case aside, as Windows compares
// file names), the identifier is added, "Sala_1 (250317000002)", so that two
// devices never write the same file. The caller holds the devices' lock.
std::string nombre_base_exportacion(const Dispositivo& device,
                                    std::span<const std::shared_ptr<Dispositivo>> registrados);

}  // namespace tarnel

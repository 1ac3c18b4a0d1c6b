#pragma once
// Every exportable sample of one device in one CSV file, for other programs.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/Dispositivo.h"

namespace tarnel {

// "{nombre} - datos.csv" in the folder, replaced when present; the result holds
// its path. `bloqueo` is held only while the samples are prepared and copied.
// Throws std::runtime_error.
std::vector<std::filesystem::path> exportar_csv(Dispositivo& device, std::optional<std::filesystem::path> folder = {},
                                                std::recursive_mutex* bloqueo = nullptr,
                                                std::span<const std::shared_ptr<Dispositivo>> registrados = {});

// A field as written: quoted, with its quotes doubled, only when it holds the
// separator, a quote or a line break.
std::string campo_csv(std::string_view campo);

}  // namespace tarnel

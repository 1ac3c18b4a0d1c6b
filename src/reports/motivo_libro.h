#pragma once
// Why a workbook could not be written, in the user's words: the XLSX writer's
// own texts are English and speak of its internals ("Zip ZIP_ERRNO error").

#include <filesystem>
#include <string>

#include <xlsxwriter.h>

namespace tarnel {

// The file system of `carpeta` has (next to) no room left.
bool disco_lleno(const std::filesystem::path& carpeta);

// The writer's error as a reason; "el disco está lleno" whenever the
// workbook's folder has no room, whatever the writer took it for.
std::string motivo_xlsxwriter(lxw_error error, const std::filesystem::path& carpeta);

}  // namespace tarnel

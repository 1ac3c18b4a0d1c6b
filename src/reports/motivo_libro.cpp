/*
 * Turns a failed workbook save into a reason the user can act on. Free space is looked at before
 * the writer's error code, because a full disk can surface as several different codes.
 */
#include "reports/motivo_libro.h"

#include <cstdint>
#include <system_error>

namespace tarnel {

namespace {

// Less than a compressed sheet's buffer: what is left cannot hold a workbook.
constexpr std::uintmax_t ESPACIO_MINIMO_LIBRO = std::uintmax_t{64} * 1024;

}  // namespace

// With 65535 bytes available the disk counts as full, with 65536 it does not. An empty folder
// means the current one. If the space cannot be queried the answer is false, so the caller falls
// back on its own error.
bool disco_lleno(const std::filesystem::path& carpeta) {
  std::error_code ec;
  const auto espacio = std::filesystem::space(carpeta.empty() ? std::filesystem::path(".") : carpeta, ec);
  return !ec && espacio.available < ESPACIO_MINIMO_LIBRO;
}

std::string motivo_xlsxwriter(lxw_error error, const std::filesystem::path& carpeta) {
  if (disco_lleno(carpeta)) {
    return "el disco está lleno";
  }
  switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
      return "no hay memoria suficiente";
    case LXW_ERROR_CREATING_XLSX_FILE:
      return "no se pudo crear el fichero (¿hay permiso para escribir en la carpeta?)";
    case LXW_ERROR_CREATING_TMPFILE:
      return "no se pudo crear un fichero temporal";
    case LXW_ERROR_READING_TMPFILE:
      return "no se pudo leer un fichero temporal";
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
      return "no se pudo escribir el fichero";
    default:
      return std::string("error del escritor de libros Excel: ") + lxw_strerror(error);
  }
}

}  // namespace tarnel

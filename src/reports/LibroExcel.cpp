/*
 * Opens a workbook, hands out its sheets and closes it exactly once: in the save, which throws on
 * failure, or else in the destructor, which ignores the result.
 */
#include "reports/LibroExcel.h"

#include <xlsxwriter.h>

#include <stdexcept>
#include <utility>

#include "foundations/folders.h"
#include "reports/SilencioStderr.h"
#include "reports/motivo_libro.h"

namespace tarnel {

LibroExcel::LibroExcel(const std::filesystem::path& ruta, std::filesystem::path libro)
    : ruta_(ruta), nombre_(std::move(libro)) {
  lxw_workbook_options opciones{};
  // Only the current row of a sheet stays in memory, so rows must be written in increasing order.
  opciones.constant_memory = LXW_TRUE;
  {
    const SilencioStderr silencio;
    libro_ = workbook_new_opt(path_text(ruta).c_str(), &opciones);
  }
  if (libro_ == nullptr) {
    throw std::runtime_error("No se pudo crear el libro Excel «" + path_text(nombre_) + "»" +
                             (disco_lleno(ruta.parent_path()) ? ": el disco está lleno" : ""));
  }
}

LibroExcel::~LibroExcel() {
  if (libro_ != nullptr) {
    const SilencioStderr silencio;
    workbook_close(libro_);
  }
}

lxw_worksheet* LibroExcel::agregar_hoja(const std::string& nombre) {
  // Null for a name Excel refuses, such as a duplicate or one over 31 characters; the workbook
  // owns the sheet.
  lxw_worksheet* hoja = workbook_add_worksheet(libro_, nombre.c_str());
  if (hoja == nullptr) {
    throw std::runtime_error("No se pudo crear la hoja «" + nombre + "» del libro Excel");
  }
  return hoja;
}

void LibroExcel::guardar() {
  lxw_workbook* libro = libro_;
  // Cleared first because the close frees the workbook even when it fails; otherwise the
  // destructor would close it again after the throw below.
  libro_ = nullptr;
  lxw_error error = LXW_NO_ERROR;
  {
    const SilencioStderr silencio;
    error = workbook_close(libro);
  }
  if (error != LXW_NO_ERROR) {
    throw std::runtime_error("No se pudo guardar el libro Excel «" + path_text(nombre_) +
                             "»: " + motivo_xlsxwriter(error, ruta_.parent_path()));
  }
}

}  // namespace tarnel

/*
 * Owns a libxlsxwriter workbook from creation to close. Sheets are added while it is open, and
 * `guardar` must be the last call, since it gives the workbook up.
 */
#include "reports/LibroExcel.h"

#include <xlsxwriter.h>

#include <stdexcept>

#include "foundations/folders.h"

namespace tarnel {

LibroExcel::LibroExcel(const std::filesystem::path& ruta) : ruta_(ruta) {
  lxw_workbook_options opciones{};
  // In this mode a finished row cannot be revisited, so each sheet must be written top to bottom.
  opciones.constant_memory = LXW_TRUE;
  libro_ = workbook_new_opt(path_text(ruta).c_str(), &opciones);
  if (libro_ == nullptr) {
    throw std::runtime_error("No se pudo crear el libro Excel «" + path_text(ruta) + "»");
  }
}

LibroExcel::~LibroExcel() {
  if (libro_ != nullptr) {
    workbook_close(libro_);
  }
}

lxw_worksheet* LibroExcel::agregar_hoja(const std::string& nombre) {
  lxw_worksheet* hoja = workbook_add_worksheet(libro_, nombre.c_str());
  if (hoja == nullptr) {
    throw std::runtime_error("No se pudo crear la hoja «" + nombre + "» del libro Excel");
  }
  return hoja;
}

void LibroExcel::guardar() {
  lxw_workbook* libro = libro_;
  // workbook_close frees the workbook even when it fails; clearing the member first keeps the
  // destructor from closing it twice.
  libro_ = nullptr;
  const lxw_error error = workbook_close(libro);
  if (error != LXW_NO_ERROR) {
    throw std::runtime_error("No se pudo guardar el libro Excel «" + path_text(ruta_) + "»: " + lxw_strerror(error));
  }
}

}  // namespace tarnel

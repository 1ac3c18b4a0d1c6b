#pragma once
// One workbook being written by libxlsxwriter in constant-memory mode: rows go
// to disk as they are finished, so a year of one-minute samples stays small.

#include <filesystem>
#include <string>

#include "reports/LocaleNumericoC.h"

struct lxw_workbook;
struct lxw_worksheet;

namespace tarnel {

class LibroExcel {
 public:
  // Written at `ruta` (a temporary one), named `libro` in every message.
  // Throws std::runtime_error when the writer cannot start.
  LibroExcel(const std::filesystem::path& ruta, std::filesystem::path libro);
  // A workbook never saved is still closed, to free the writer; the caller
  // discards what it wrote.
  ~LibroExcel();
  LibroExcel(const LibroExcel&) = delete;
  LibroExcel& operator=(const LibroExcel&) = delete;

  lxw_workbook* get() const { return libro_; }
  lxw_worksheet* agregar_hoja(const std::string& nombre);
  // Writes the package; throws std::runtime_error naming the workbook and
  // why in Spanish. The writer's own lines never reach standard error.
  void guardar();

 private:
  // Declared first: numbers are formatted as rows are written and at the close.
  LocaleNumericoC locale_;
  std::filesystem::path ruta_;
  std::filesystem::path nombre_;
  lxw_workbook* libro_ = nullptr;
};

}  // namespace tarnel

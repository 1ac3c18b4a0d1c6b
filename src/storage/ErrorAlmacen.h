#pragma once
// A database operation that failed: the disk is full, the file is read-only,
// another program held its lock beyond the wait, the file is damaged. what()
// is the engine's own text, as the log shows it; motivo() says it in the
// user's words, for the window.

#include <stdexcept>
#include <string>
#include <system_error>

namespace tarnel {

class ErrorAlmacen : public std::runtime_error {
 public:
  ErrorAlmacen(const std::string& texto, std::string motivo);

  const std::string& motivo() const { return motivo_; }

  // From an SQLite result code (primary or extended) and the engine's text. A
  // full disk often shows as an I/O error (the shared-memory file of a new
  // connection cannot grow): with `sin_espacio`, the database's file system
  // had no room left when it failed.
  static ErrorAlmacen de_sqlite(int codigo, const std::string& texto, bool sin_espacio = false);
  // From an error of the file system (a folder that cannot be created).
  static ErrorAlmacen de_sistema(const std::error_code& codigo, const std::string& texto);

 private:
  std::string motivo_;
};

}  // namespace tarnel

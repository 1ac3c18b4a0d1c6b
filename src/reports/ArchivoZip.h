#pragma once
// An existing zip archive (an .xlsx package) opened for reading its parts and
// replacing some of them. Changes reach the file only on guardar(), which
// libzip writes to a temporary file and renames over the archive; an archive
// destroyed without guardar() is left as it was.

#include <filesystem>
#include <string>
#include <string_view>
#include <list>
#include <vector>

struct zip;

namespace tarnel {

class ArchivoZip {
 public:
  // Throws std::runtime_error when the file is not a readable zip archive.
  explicit ArchivoZip(const std::filesystem::path& ruta);
  ~ArchivoZip();
  ArchivoZip(const ArchivoZip&) = delete;
  ArchivoZip& operator=(const ArchivoZip&) = delete;

  std::vector<std::string> nombres() const;
  bool contiene(std::string_view nombre) const;
  // The whole part; throws std::runtime_error when it is missing or unreadable.
  std::string leer(std::string_view nombre) const;
  void reemplazar(std::string_view nombre, std::string contenido);
  void guardar();

 private:
  std::filesystem::path ruta_;
  zip* archivo_ = nullptr;
  // libzip reads replaced contents only when the archive is written; a list
  // keeps their addresses stable until then.
  std::list<std::string> pendientes_;
};

}  // namespace tarnel

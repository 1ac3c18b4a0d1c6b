#pragma once
// A RapidJSON output stream onto a new file, buffered, so that a large export
// is written as it is produced instead of being held whole in memory.

#include <array>
#include <cstddef>
#include <filesystem>
#include <fstream>

namespace tarnel {

class ArchivoSalidaJson {
 public:
  using Ch = char;

  // Creates or truncates the file; throws std::runtime_error when it cannot.
  explicit ArchivoSalidaJson(const std::filesystem::path& ruta);

  void Put(char c) {
    if (usados_ == buffer_.size()) {
      volcar();
    }
    buffer_[usados_++] = c;
  }
  // The writers call this at the end of each document; the data is written by cerrar.
  void Flush() {}

  // Writes what is buffered and closes; throws std::runtime_error on any failure.
  void cerrar();

 private:
  void volcar();

  std::filesystem::path ruta_;
  std::ofstream salida_;
  std::array<char, 1 << 16> buffer_{};
  std::size_t usados_ = 0;
};

}  // namespace tarnel

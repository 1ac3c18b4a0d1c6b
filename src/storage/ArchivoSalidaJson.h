#pragma once
// A RapidJSON output stream onto a new file, buffered, so that a large export
// is written as it is produced instead of being held whole in memory. The
// writers reserve room before each token and then store characters without a
// check each (the PutReserve/PutUnsafe/PutN specialisations below).

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <rapidjson/stream.h>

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
  // Room for `n` more characters without a check each.
  void reservar(std::size_t n) {
    if (buffer_.size() - usados_ < n) {
      volcar();
      if (buffer_.size() < n) {
        buffer_.resize(n);
      }
    }
  }
  void poner_reservado(char c) { buffer_[usados_++] = c; }
  void escribir(const char* texto, std::size_t n) {
    reservar(n);
    std::memcpy(buffer_.data() + usados_, texto, n);
    usados_ += n;
  }
  // The writers call this at the end of each document; the data is written by cerrar.
  void Flush() {}

  // Writes what is buffered and closes; throws std::runtime_error on any failure.
  void cerrar();

 private:
  void volcar();

  std::filesystem::path ruta_;
  std::ofstream salida_;
  std::vector<char> buffer_ = std::vector<char>(std::size_t{1} << 16);
  std::size_t usados_ = 0;
};

// A finished piece of text at once (EscritorJsonIndentado::valor_en_texto).
inline void escribir_texto(ArchivoSalidaJson& salida, const char* texto, std::size_t n) { salida.escribir(texto, n); }

}  // namespace tarnel

namespace rapidjson {

template <>
inline void PutReserve(tarnel::ArchivoSalidaJson& stream, size_t count) {
  stream.reservar(count);
}

template <>
inline void PutUnsafe(tarnel::ArchivoSalidaJson& stream, char c) {
  stream.poner_reservado(c);
}

template <>
inline void PutN(tarnel::ArchivoSalidaJson& stream, char c, size_t n) {
  stream.reservar(n);
  for (size_t i = 0; i < n; ++i) {
    stream.poner_reservado(c);
  }
}

}  // namespace rapidjson

/*
 * Empties the buffer into the file when room runs out and once more in cerrar, the only place
 * write errors surface; without that call the buffered tail is lost.
 */
#include "storage/ArchivoSalidaJson.h"

#include <stdexcept>

#include "foundations/folders.h"

namespace tarnel {

ArchivoSalidaJson::ArchivoSalidaJson(const std::filesystem::path& ruta)
    : ruta_(ruta), salida_(ruta, std::ios::binary | std::ios::trunc) {
  if (!salida_) {
    throw std::runtime_error("No se pudo crear el fichero " + path_text(ruta_));
  }
}

void ArchivoSalidaJson::volcar() {
  // After a failure the stream stays failed; cerrar reports it.
  if (usados_ > 0 && salida_) {
    salida_.write(buffer_.data(), static_cast<std::streamsize>(usados_));
  }
  // Reset even after a failure, so Put still has room and never indexes past the buffer.
  usados_ = 0;
}

void ArchivoSalidaJson::cerrar() {
  volcar();
  salida_.flush();
  const bool bien = static_cast<bool>(salida_);
  salida_.close();
  if (!bien || salida_.fail()) {
    throw std::runtime_error("No se pudo escribir el fichero " + path_text(ruta_));
  }
}

}  // namespace tarnel

/*
 * Writes the whole content to a temporary file and puts it in place of the target only once every
 * byte has been accepted.
 */
#include "notify/ficheros.h"

#include <fstream>
#include <stdexcept>
#include <string>

#include "foundations/FicheroTemporal.h"
#include "foundations/folders.h"

namespace tarnel {

void escribir_fichero(const std::filesystem::path& ruta, std::string_view contenido) {
  const auto fallo = [&](const std::string& detalle) {
    return std::runtime_error("No se pudo escribir \"" + path_text(ruta) + "\": " + detalle);
  };
  // Unconfirmed, the temporary file goes with `temporal`.
  FicheroTemporal temporal(ruta);
  {
    std::ofstream out(temporal.ruta(), std::ios::binary | std::ios::trunc);
    if (!out) {
      throw fallo("no se pudo crear el fichero");
    }
    out.write(contenido.data(), static_cast<std::streamsize>(contenido.size()));
    // Flushed before the check, because a full disk may show only when the buffer is written out.
    // The stream must then close before the rename, which Windows can refuse for an open file.
    out.flush();
    if (!out) {
      throw fallo("error de escritura");
    }
  }
  try {
    temporal.confirmar();
  } catch (const std::exception& e) {
    throw fallo(e.what());
  }
}

}  // namespace tarnel

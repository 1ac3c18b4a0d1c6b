/*
 * Opens an existing zip, reads entries whole and stages replacements, which libzip writes out only
 * when guardar closes the archive. Destroying the object without a successful guardar drops the
 * staged changes. After guardar succeeds the handle is gone, so it has to be the last call.
 */
#include "reports/ArchivoZip.h"

#include <zip.h>

#include <stdexcept>

#include "foundations/folders.h"

namespace tarnel {

namespace {

std::string error_zip(zip_t* archivo) { return zip_strerror(archivo); }

}  // namespace

ArchivoZip::ArchivoZip(const std::filesystem::path& ruta) : ruta_(ruta) {
  int codigo = 0;
  archivo_ = zip_open(path_text(ruta).c_str(), 0, &codigo);
  if (archivo_ == nullptr) {
    // There is no archive to ask for the error, so the text comes from the code alone; it is
    // copied before zip_error_fini releases it.
    zip_error_t error;
    zip_error_init_with_code(&error, codigo);
    const std::string texto = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw std::runtime_error("No se pudo abrir «" + path_text(ruta) + "»: " + texto);
  }
}

ArchivoZip::~ArchivoZip() {
  if (archivo_ != nullptr) {
    zip_discard(archivo_);
  }
}

std::vector<std::string> ArchivoZip::nombres() const {
  std::vector<std::string> out;
  const zip_int64_t total = zip_get_num_entries(archivo_, 0);
  for (zip_int64_t i = 0; i < total; ++i) {
    if (const char* nombre = zip_get_name(archivo_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS)) {
      out.emplace_back(nombre);
    }
  }
  return out;
}

bool ArchivoZip::contiene(std::string_view nombre) const {
  return zip_name_locate(archivo_, std::string(nombre).c_str(), 0) >= 0;
}

std::string ArchivoZip::leer(std::string_view nombre) const {
  const std::string clave(nombre);
  zip_stat_t estado;
  zip_stat_init(&estado);
  // The size must be known as well as the entry found, because the buffer is allocated from it.
  if (zip_stat(archivo_, clave.c_str(), 0, &estado) != 0 || (estado.valid & ZIP_STAT_SIZE) == 0) {
    throw std::runtime_error("Falta la parte «" + clave + "» en «" + path_text(ruta_) + "»");
  }
  zip_file_t* parte = zip_fopen(archivo_, clave.c_str(), 0);
  if (parte == nullptr) {
    throw std::runtime_error("No se pudo leer «" + clave + "»: " + error_zip(archivo_));
  }
  std::string out(static_cast<std::size_t>(estado.size), '\0');
  // An empty entry skips the read and counts as complete. Otherwise a short read or libzip's -1
  // differs from the expected size and throws below.
  const zip_int64_t leidos = out.empty() ? 0 : zip_fread(parte, out.data(), out.size());
  zip_fclose(parte);
  if (leidos != static_cast<zip_int64_t>(out.size())) {
    throw std::runtime_error("No se pudo leer «" + clave + "» entera en «" + path_text(ruta_) + "»");
  }
  return out;
}

void ArchivoZip::reemplazar(std::string_view nombre, std::string contenido) {
  const std::string clave(nombre);
  const zip_int64_t indice = zip_name_locate(archivo_, clave.c_str(), 0);
  // With a last argument of 0, zip_source_buffer borrows these bytes until the archive is closed,
  // so the string must stay alive and must not move as `pendientes_` grows.
  pendientes_.push_back(std::move(contenido));
  const std::string& datos = pendientes_.back();
  zip_source_t* fuente = zip_source_buffer(archivo_, datos.data(), datos.size(), 0);
  if (fuente == nullptr) {
    throw std::runtime_error("No se pudo preparar «" + clave + "»: " + error_zip(archivo_));
  }
  const bool ok = indice >= 0 ? zip_file_replace(archivo_, static_cast<zip_uint64_t>(indice), fuente, 0) == 0
                              : zip_file_add(archivo_, clave.c_str(), fuente, ZIP_FL_ENC_UTF_8) >= 0;
  if (!ok) {
    // The archive takes over the source only on success; after a failure it still belongs to this
    // method.
    zip_source_free(fuente);
    throw std::runtime_error("No se pudo reemplazar «" + clave + "»: " + error_zip(archivo_));
  }
}

void ArchivoZip::guardar() {
  // A failed zip_close leaves the archive open, so the handle is kept for the destructor to
  // discard.
  if (zip_close(archivo_) != 0) {
    throw std::runtime_error("No se pudo guardar «" + path_text(ruta_) + "»: " + error_zip(archivo_));
  }
  // zip_close has freed the handle; clearing it keeps the destructor from discarding it again.
  // Only now can the borrowed contents go.
  archivo_ = nullptr;
  pendientes_.clear();
}

}  // namespace tarnel

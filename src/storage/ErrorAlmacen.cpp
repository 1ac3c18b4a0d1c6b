/*
 * Turns a failure code of SQLite or of the file system into an exception with the technical text
 * in what() and a short Spanish reason in motivo(). Both factories share the sentences for a full
 * disk, a read-only target and a missing permission, so the user reads the same whichever layer
 * refused. A code without a sentence of its own repeats the technical text as the reason.
 */
#include "storage/ErrorAlmacen.h"

#include <sqlite3.h>

#include <utility>

namespace tarnel {

namespace {

constexpr const char* LLENO = "el disco está lleno";
constexpr const char* SOLO_LECTURA = "la base de datos es de solo lectura";
constexpr const char* SIN_PERMISO = "no hay permiso para escribir en la base de datos";

}  // namespace

ErrorAlmacen::ErrorAlmacen(const std::string& texto, std::string motivo)
    : std::runtime_error(texto), motivo_(std::move(motivo)) {}

ErrorAlmacen ErrorAlmacen::de_sqlite(int codigo, const std::string& texto, bool sin_espacio) {
  // Must come before the switch, which would report these two as a disk or opening error. The mask
  // also accepts extended codes: SQLITE_IOERR_SHMSIZE, 4874, gives 10, SQLITE_IOERR.
  if (sin_espacio && ((codigo & 0xFF) == SQLITE_IOERR || (codigo & 0xFF) == SQLITE_CANTOPEN)) {
    return {texto, LLENO};
  }
  switch (codigo & 0xFF) {
    case SQLITE_FULL:
      return {texto, LLENO};
    case SQLITE_READONLY:
      return {texto, SOLO_LECTURA};
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return {texto, "otro programa tiene bloqueada la base de datos"};
    case SQLITE_IOERR:
      return {texto, "error de lectura o escritura en el disco"};
    case SQLITE_CANTOPEN:
      return {texto, "no se puede abrir la base de datos"};
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return {texto, "la base de datos está dañada"};
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return {texto, SIN_PERMISO};
    default:
      return {texto, texto};
  }
}

ErrorAlmacen ErrorAlmacen::de_sistema(const std::error_code& codigo, const std::string& texto) {
  if (codigo == std::errc::no_space_on_device) {
    return {texto, LLENO};
  }
  if (codigo == std::errc::read_only_file_system) {
    return {texto, SOLO_LECTURA};
  }
  if (codigo == std::errc::permission_denied || codigo == std::errc::operation_not_permitted) {
    return {texto, SIN_PERMISO};
  }
  return {texto, texto};
}

}  // namespace tarnel

// Win32 side of the durable replace; no Qt here, so mingw-w64 can check it.
#include <windows.h>

#include <stdexcept>
#include <string>
#include <system_error>

#include "foundations/folders.h"
#include "foundations/reemplazo_duradero.h"

namespace tarnel {

namespace {

[[noreturn]] void fallo(const std::filesystem::path& destino, const char* paso, DWORD error) {
  throw std::runtime_error("No se pudo guardar «" + path_text(destino) + "»: " + paso + ": " +
                           std::system_category().message(static_cast<int>(error)));
}

}  // namespace

void reemplazar_duradero(const std::filesystem::path& temporal, const std::filesystem::path& destino) {
  // FlushFileBuffers needs a handle with write access.
  HANDLE fichero = CreateFileW(temporal.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (fichero == INVALID_HANDLE_VALUE) {
    fallo(destino, "al abrir el fichero nuevo", GetLastError());
  }
  const BOOL volcado = FlushFileBuffers(fichero);
  const DWORD error_volcado = volcado ? ERROR_SUCCESS : GetLastError();
  CloseHandle(fichero);
  if (!volcado) {
    fallo(destino, "al volcar el fichero al disco", error_volcado);
  }
  // Write-through: the call returns once the rename is on the disk.
  if (!MoveFileExW(temporal.c_str(), destino.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    fallo(destino, "al renombrar", GetLastError());
  }
}

}  // namespace tarnel

// clang-format off
#include <windows.h>
#define SECURITY_WIN32
#include <security.h>
#include <secext.h>
// clang-format on

#include <string>
#include <vector>

#include "audit/AutorAuditoria.h"

namespace tarnel {

namespace {

constexpr const char* DESCONOCIDO = "desconocido";

// Given -1 as length, the API counts the terminator too: "Ana" gives n = 4, and the final resize
// drops the zero to leave 3 characters. An n of 1 is an empty text and 0 a failure; both return an
// empty string.
std::string utf8(const wchar_t* texto) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, texto, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) {
    return {};
  }
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, texto, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n - 1));
  return out;
}

}  // namespace

// Each lookup that fails leaves its field empty. At the end user and machine fall back to a fixed
// word, while the full name may remain empty.
AutorAuditoria autor_del_sistema() {
  AutorAuditoria autor;
  std::vector<wchar_t> nombre(257);
  DWORD largo = static_cast<DWORD>(nombre.size());
  if (GetUserNameW(nombre.data(), &largo)) {
    autor.usuario = utf8(nombre.data());
  }
  // The display name of a domain or Microsoft account; a local account may have none.
  ULONG completo = 0;
  // Called without a buffer just to learn the length needed, so its failure is expected and only
  // completo is looked at.
  GetUserNameExW(NameDisplay, nullptr, &completo);
  if (completo > 0) {
    std::vector<wchar_t> texto(completo + 1);
    if (GetUserNameExW(NameDisplay, texto.data(), &completo)) {
      autor.nombre_completo = utf8(texto.data());
    }
  }
  DWORD equipo = 0;
  // The same two-step pattern: this call sets the size and the next one fills the buffer.
  GetComputerNameExW(ComputerNameDnsHostname, nullptr, &equipo);
  if (equipo > 0) {
    std::vector<wchar_t> texto(equipo + 1);
    if (GetComputerNameExW(ComputerNameDnsHostname, texto.data(), &equipo)) {
      autor.equipo = utf8(texto.data());
    }
  }
  if (autor.usuario.empty()) {
    autor.usuario = DESCONOCIDO;
  }
  if (autor.equipo.empty()) {
    autor.equipo = DESCONOCIDO;
  }
  return autor;
}

}  // namespace tarnel

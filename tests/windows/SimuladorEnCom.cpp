/*
 * Starts a Linux shell script from a Wine process and from then on deals with it through files in
 * a temporary folder. The constructor passes the folder's Linux path, waits for "puerto" to appear
 * and takes the port's name from it. parar() writes "parar" and waits for "parado", and registro()
 * reads "simulador.err". Each wait lasts up to 20 seconds and ends in an exception when the file
 * does not come.
 */
#include "SimuladorEnCom.h"

#include <windows.h>

#include <chrono>
#include <fstream>
#include <stdexcept>

#include "support/eventually.h"
#include "support/file_bytes.h"

namespace tarnel::test {

namespace {

// Wine's own kernel32 exports, absent on Windows.
std::string nombre_linux(const std::filesystem::path& ruta) {
  using Funcion = char*(CDECL*)(LPCWSTR);
  const auto funcion = reinterpret_cast<Funcion>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (funcion == nullptr) {
    throw std::runtime_error("not running under Wine");
  }
  char* nombre = funcion(ruta.wstring().c_str());
  if (nombre == nullptr) {
    throw std::runtime_error("no Linux name for " + ruta.string());
  }
  // The name lies on the process heap and is the caller's to free, so it is copied first.
  std::string texto(nombre);
  HeapFree(GetProcessHeap(), 0, nombre);
  return texto;
}

std::wstring nombre_windows(const std::string& ruta_linux) {
  using Funcion = WCHAR*(CDECL*)(LPCSTR);
  const auto funcion = reinterpret_cast<Funcion>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  if (funcion == nullptr) {
    throw std::runtime_error("not running under Wine");
  }
  WCHAR* nombre = funcion(ruta_linux.c_str());
  if (nombre == nullptr) {
    throw std::runtime_error("no Windows name for " + ruta_linux);
  }
  std::wstring texto(nombre);
  HeapFree(GetProcessHeap(), 0, nombre);
  return texto;
}

std::wstring ancho(const std::string& texto) {
  // UTF-16 never needs more units than UTF-8 needs bytes, so this size is enough: "ñ" is two bytes
  // and one unit. The resize below drops the rest, and an empty or failed conversion gives an
  // empty text.
  std::wstring out(texto.size(), L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), out.data(),
                                    static_cast<int>(out.size()));
  out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
  return out;
}

// Wine splits a Linux program's command line as Windows programs do.
std::wstring entre_comillas(const std::string& argumento) {
  // The quotes keep an argument with blanks, or an empty one, as a single argument. A quote inside
  // gets a backslash: a "b" becomes "a \"b\"".
  std::wstring out = L"\"";
  for (const wchar_t c : ancho(argumento)) {
    if (c == L'"') {
      out += L'\\';
    }
    out += c;
  }
  return out + L"\"";
}

}  // namespace

SimuladorEnCom::SimuladorEnCom(const std::vector<std::string>& argumentos) {
  // The program is named here as well as in CreateProcessW, because the first word of the line
  // becomes the shell's own name. The script comes next, then its folder, the simulator and the
  // caller's arguments.
  std::wstring linea = entre_comillas("/bin/sh");
  for (const std::string& a : {std::string(TARNEL_SIMULADOR_EN_COM), nombre_linux(carpeta_.path()),
                               std::string(TARNEL_SIMULADOR)}) {
    linea += L" " + entre_comillas(a);
  }
  for (const std::string& a : argumentos) {
    linea += L" " + entre_comillas(a);
  }
  STARTUPINFOW inicio{};
  inicio.cb = sizeof(inicio);
  PROCESS_INFORMATION proceso{};
  // CreateProcessW may write into the command line, so it needs the string's own modifiable
  // buffer.
  if (!CreateProcessW(nombre_windows("/bin/sh").c_str(), linea.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &inicio, &proceso)) {
    throw std::runtime_error("the simulator could not be started: " + std::to_string(GetLastError()));
  }
  // Wine runs it detached: the handles say nothing about it.
  CloseHandle(proceso.hThread);
  CloseHandle(proceso.hProcess);
  if (!eventually([this] { return std::filesystem::exists(carpeta_ / "puerto"); }, std::chrono::seconds(20))) {
    throw std::runtime_error("the simulator gave no port: " + registro());
  }
  puerto_ = file_bytes(carpeta_ / "puerto");
  // The file may end in a line break, which must not become part of the port's name.
  while (!puerto_.empty() && (puerto_.back() == '\n' || puerto_.back() == '\r')) {
    puerto_.pop_back();
  }
}

SimuladorEnCom::~SimuladorEnCom() {
  try {
    // parar() throws when the wait runs out, and an exception leaving a destructor would end the
    // program.
    parar();
  } catch (...) {
    // The helper also ends when the folder goes.
  }
}

void SimuladorEnCom::parar() {
  if (parado_) {
    return;
  }
  // Set before the wait, so that after a failed stop the destructor's call returns at once instead
  // of waiting 20 seconds more.
  parado_ = true;
  std::ofstream(carpeta_ / "parar") << "1";
  if (!eventually([this] { return std::filesystem::exists(carpeta_ / "parado"); }, std::chrono::seconds(20))) {
    throw std::runtime_error("the simulator did not stop");
  }
}

std::string SimuladorEnCom::registro() const { return file_bytes(carpeta_ / "simulador.err"); }

}  // namespace tarnel::test

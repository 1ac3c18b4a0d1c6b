#include "notify/DpapiSecretStore.h"

// clang-format off
#include <windows.h>
#include <wincrypt.h>
#include <dpapi.h>
// clang-format on

#include <memory>
#include <stdexcept>
#include <vector>

namespace tarnel {

namespace {

struct LocalFreeDeleter {
  void operator()(BYTE* p) const { LocalFree(p); }
};

std::string codigo_error() { return "código " + std::to_string(GetLastError()); }

std::string a_base64(const BYTE* datos, DWORD largo) {
  DWORD caracteres = 0;
  const DWORD banderas = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  // Without a buffer the call only reports the size needed, with the terminating null counted.
  if (!CryptBinaryToStringA(datos, largo, banderas, nullptr, &caracteres)) {
    throw std::runtime_error("No se pudo codificar el token protegido (" + codigo_error() + ").");
  }
  std::string texto(caracteres, '\0');
  if (!CryptBinaryToStringA(datos, largo, banderas, texto.data(), &caracteres)) {
    throw std::runtime_error("No se pudo codificar el token protegido (" + codigo_error() + ").");
  }
  // The second call leaves the count without the null, so this drops the spare character: three
  // bytes of input give 5 first and 4 here.
  texto.resize(caracteres);
  return texto;
}

std::vector<BYTE> de_base64(std::string_view texto, const TextosSecreto& textos) {
  DWORD largo = 0;
  if (!CryptStringToBinaryA(texto.data(), static_cast<DWORD>(texto.size()), CRYPT_STRING_BASE64, nullptr, &largo,
                            nullptr, nullptr)) {
    throw std::runtime_error(textos.no_valido);
  }
  std::vector<BYTE> datos(largo);
  // `largo` goes in as the buffer's capacity and comes out as the bytes written, hence the resize
  // below.
  if (!CryptStringToBinaryA(texto.data(), static_cast<DWORD>(texto.size()), CRYPT_STRING_BASE64, datos.data(), &largo,
                            nullptr, nullptr)) {
    throw std::runtime_error(textos.no_valido);
  }
  datos.resize(largo);
  return datos;
}

}  // namespace

std::string DpapiSecretStore::proteger(const std::string& nombre, const std::string& secreto) {
  DATA_BLOB entrada{static_cast<DWORD>(secreto.size()), reinterpret_cast<BYTE*>(const_cast<char*>(secreto.data()))};
  DATA_BLOB salida{};
  const wchar_t* const descripcion = nombre.starts_with(PREFIJO_SECRETO_MQTT)        ? L"Tarnel MQTT"
                                     : nombre.starts_with(PREFIJO_SECRETO_CORREO)    ? L"Tarnel correo"
                                     : nombre.starts_with(PREFIJO_SECRETO_AUDITORIA) ? L"Tarnel auditoria"
                                                                                     : L"Tarnel Telegram";
  if (!CryptProtectData(&entrada, descripcion, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &salida)) {
    throw std::runtime_error("No se pudo proteger " + textos_secreto(nombre).objeto + " para este usuario (" +
                             codigo_error() + ").");
  }
  const std::unique_ptr<BYTE, LocalFreeDeleter> blob(salida.pbData);
  return std::string(MARCA_DPAPI) + a_base64(salida.pbData, salida.cbData);
}

std::string DpapiSecretStore::recuperar(const std::string& nombre, std::string_view protegido) {
  const TextosSecreto textos = textos_secreto(nombre);
  if (!reconoce(protegido)) {
    throw std::runtime_error(textos.sin_dpapi);
  }
  std::vector<BYTE> cifrado = de_base64(protegido.substr(MARCA_DPAPI.size()), textos);
  DATA_BLOB entrada{static_cast<DWORD>(cifrado.size()), cifrado.data()};
  DATA_BLOB salida{};
  if (!CryptUnprotectData(&entrada, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &salida)) {
    throw std::runtime_error("No se pudo recuperar " + textos.objeto +
                             ": solo el mismo usuario en el mismo equipo puede leerlo (" + codigo_error() + ").");
  }
  const std::unique_ptr<BYTE, LocalFreeDeleter> blob(salida.pbData);
  std::string secreto(reinterpret_cast<const char*>(salida.pbData), salida.cbData);
  // Wipes the plain token before the deleter gives the memory back; unlike a plain memset, this
  // call is not optimised away. The returned string is a separate copy.
  SecureZeroMemory(salida.pbData, salida.cbData);
  return secreto;
}

bool DpapiSecretStore::reconoce(std::string_view campo) const { return campo.starts_with(MARCA_DPAPI); }

std::shared_ptr<SecretStore> default_secret_store() { return std::make_shared<DpapiSecretStore>(); }

}  // namespace tarnel

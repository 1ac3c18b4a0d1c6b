/*
 * Replaces the password in existing MQTT or mail settings with the first line of a stream. The
 * checks run in order (known destination, settings file present, password not empty) and each
 * returns 1 before anything is written. After them the file is read, changed and written back as a
 * whole.
 */
#include "publish/GuardadoContrasena.h"

#include <exception>
#include <istream>
#include <ostream>

#include "foundations/folders.h"
#include "notify/AjustesCorreo.h"
#include "publish/AjustesMqtt.h"

namespace tarnel {

namespace {

// Reads the file, puts the password in and writes it back (the password into the secret store).
template <typename Fichero>
std::string guardar_en(const Fichero& fichero, const std::string& contrasena) {
  // Reading first keeps the other settings as they are: the password is the one field changed
  // before the write.
  auto ajustes = fichero.leer();
  ajustes.contrasena = contrasena;
  fichero.escribir(ajustes);
  return ajustes.usuario + "@" + ajustes.servidor;
}

}  // namespace

int guardar_contrasena(const std::string& destino, const std::filesystem::path& datos, std::istream& entrada,
                       std::ostream& salida, std::ostream& errores) {
  const bool correo = destino == "correo";
  if (!correo && destino != "mqtt") {
    errores << "Error: no hay contraseña que guardar para «" << destino << "»\n";
    return 1;
  }
  const auto ruta = datos / (correo ? FICHERO_AJUSTES_CORREO : FICHERO_AJUSTES_MQTT);
  if (!std::filesystem::exists(ruta)) {
    errores << "Error: no hay ajustes " << (correo ? "de correo" : "MQTT") << " en «" << path_text(ruta) << "»\n";
    return 1;
  }
  std::string contrasena;
  std::getline(entrada, contrasena);
  // getline drops the newline alone, so input with CRLF line ends would leave a carriage return as
  // the password's last character.
  if (!contrasena.empty() && contrasena.back() == '\r') {
    contrasena.pop_back();
  }
  if (contrasena.empty()) {
    // A script that forgot the pipe must not wipe the stored password.
    errores << "Error: no se leyó ninguna contraseña de la entrada estándar\n";
    return 1;
  }
  // Reading, or writing to the file or the secret store, may throw; that too ends as a message and
  // a 1.
  try {
    const std::string cuenta =
        correo ? guardar_en(FicheroAjustesCorreo(ruta, default_secret_store()), contrasena)
               : guardar_en(FicheroAjustesMqtt(ruta, default_secret_store()), contrasena);
    salida << "Contraseña guardada para " << cuenta << " en «" << path_text(ruta) << "»\n";
    return 0;
  } catch (const std::exception& e) {
    errores << "Error: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace tarnel

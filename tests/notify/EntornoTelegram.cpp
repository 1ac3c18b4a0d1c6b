/*
 * Builds the surroundings of a TelegramClient under test: folders and an audit database in a
 * temporary directory, a local Bot API and a shared manual clock. A test fills files, devices and
 * hooks first, then calls cliente, which passes them on through opciones. The client's callbacks
 * point back into this object, so it must outlive the clients it makes.
 */
#include "EntornoTelegram.h"

#include <fstream>

#include <SQLiteCpp/Database.h>

#include "notify/SecretServiceStore.h"

namespace tarnel::test {

EntornoTelegram::EntornoTelegram()
    : datos(dir / "datos"), recursos(dir / "recursos"), api(dir.path()) {
  std::filesystem::create_directories(datos);
  std::filesystem::create_directories(recursos);
  { SQLite::Database(dir / "auditoria.db", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE); }
  auditoria = std::make_shared<RegistroAuditoria>(dir / "auditoria.db", AutorAuditoria{"ana", "", "pc"}, reloj);
  auditoria->crear_tablas();
}

std::vector<std::string> EntornoTelegram::anotadas() const {
  std::vector<std::string> out;
  for (const auto& e : auditoria->leer()) {
    out.push_back(e.accion + " " + e.detalle);
  }
  return out;
}

TelegramClient::Opciones EntornoTelegram::opciones() {
  TelegramClient::Opciones o;
  o.base_api = api.base();
  o.ca_file = api.ca();
  o.carpeta_datos = datos;
  o.carpeta_recursos = recursos;
  o.secretos = std::make_shared<SecretServiceStore>();
  o.reloj = reloj;
  // The lock is returned by value, so the caller holds the device list until it lets go of the
  // result.
  o.bloquear_dispositivos = [this] { return std::unique_lock(cerrojo); };
  o.lineas_estado = lineas_estado;
  o.auditoria = auditoria;
  o.reconocimientos = reconocimientos;
  return o;
}

std::unique_ptr<TelegramClient> EntornoTelegram::cliente() {
  return std::make_unique<TelegramClient>(
      [this] {
        // Returns a copy of the list taken under the lock. It is read at each call, so devices
        // added after the client was made are seen too.
        const std::lock_guard lock(cerrojo);
        return dispositivos;
      },
      log.fn(), opciones());
}

void EntornoTelegram::token_local_plano(const std::string& nombre, const std::string& token) const {
  std::ofstream(datos / "tokenLocal.txt", std::ios::binary) << nombre << " " << token << "\n";
}

void EntornoTelegram::registrados(const std::string& json) const {
  std::ofstream(datos / "listaRegistrados_python.json", std::ios::binary) << json;
}

std::shared_ptr<Dispositivo> EntornoTelegram::dispositivo(const std::string& nombre) {
  auto d = std::make_shared<Dispositivo>();
  d->configuracion.set_nombre(nombre);
  const std::lock_guard lock(cerrojo);
  dispositivos.push_back(d);
  return d;
}

}  // namespace tarnel::test

#include "publish/RegistroPublicadas.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <array>
#include <cstdio>

#include "notify/secure_random.h"
#include "storage/conexion_bd.h"

namespace tarnel {

namespace {

constexpr const char* ESQUEMA_PUBLICADOR = R"sql(
CREATE TABLE IF NOT EXISTS mqtt_publicador (
  clave TEXT PRIMARY KEY,
  valor TEXT NOT NULL
);
)sql";

std::int64_t como_bd(const Mac& mac) { return static_cast<std::int64_t>(mac.to_long()); }

std::string sesion_nueva() {
  std::array<std::uint8_t, 16> bytes{};
  secure_random_bytes(bytes);
  std::string texto;
  for (const auto b : bytes) {
    std::array<char, 3> par{};
    std::snprintf(par.data(), par.size(), "%02x", b);
    texto += par.data();
  }
  return texto;
}

}  // namespace

std::optional<std::int64_t> RegistroPublicadas::leer(const Mac& mac) {
  const auto lock = store_.bloquear();
  if (!store_.contiene(mac)) {
    return std::nullopt;
  }
  if (en_memoria_) {
    return en_memoria_marcas_.emplace(mac.to_long(), -1).first->second;
  }
  SQLite::Database bd = abrir_conexion(store_.ruta_bd());
  SQLite::Statement crear(bd, "INSERT INTO mqtt_publicadas (mac, posicion) VALUES (?, -1) ON CONFLICT(mac) DO NOTHING");
  crear.bind(1, como_bd(mac));
  crear.exec();
  SQLite::Statement consulta(bd, "SELECT posicion FROM mqtt_publicadas WHERE mac = ?");
  consulta.bind(1, como_bd(mac));
  consulta.executeStep();
  return consulta.getColumn(0).getInt64();
}

std::vector<bool> RegistroPublicadas::avanzar(const std::vector<Avance>& avances) {
  std::vector<bool> hechos;
  hechos.reserve(avances.size());
  const auto lock = store_.bloquear();
  if (en_memoria_) {
    for (const auto& a : avances) {
      const auto it = en_memoria_marcas_.find(a.mac.to_long());
      const bool hecho = it != en_memoria_marcas_.end() && it->second == a.vista && store_.contiene(a.mac);
      if (hecho) {
        it->second = a.nueva;
      }
      hechos.push_back(hecho);
    }
    return hechos;
  }
  SQLite::Database bd = abrir_conexion(store_.ruta_bd());
  SQLite::Transaction transaccion(bd);
  SQLite::Statement escritura(bd, "UPDATE mqtt_publicadas SET posicion = ? WHERE mac = ? AND posicion = ?");
  for (const auto& a : avances) {
    escritura.bind(1, a.nueva);
    escritura.bind(2, como_bd(a.mac));
    escritura.bind(3, a.vista);
    hechos.push_back(escritura.exec() == 1);
    escritura.reset();
  }
  transaccion.commit();
  return hechos;
}

std::string RegistroPublicadas::sesion() {
  if (sesion_) {
    return *sesion_;
  }
  if (en_memoria_) {
    return *(sesion_ = sesion_nueva());
  }
  const auto lock = store_.bloquear();
  SQLite::Database bd = abrir_conexion(store_.ruta_bd());
  bd.exec(ESQUEMA_PUBLICADOR);
  SQLite::Statement crear(bd, "INSERT INTO mqtt_publicador (clave, valor) VALUES ('sesion', ?) ON CONFLICT(clave) DO NOTHING");
  crear.bind(1, sesion_nueva());
  crear.exec();
  SQLite::Statement consulta(bd, "SELECT valor FROM mqtt_publicador WHERE clave = 'sesion'");
  consulta.executeStep();
  sesion_ = consulta.getColumn(0).getString();
  return *sesion_;
}

}  // namespace tarnel

#include "publish/RegistroPublicadas.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <array>
#include <cstdio>

#include "notify/secure_random.h"
#include "storage/conexion_bd.h"

namespace tarnel {

namespace {

// Keyed by the identifier without a reference to the device row, as the
// marks are: the close-time snapshot rewrites every device row.
constexpr const char* ESQUEMA_PUBLICADOR = R"sql(
CREATE TABLE IF NOT EXISTS mqtt_publicador (
  clave TEXT PRIMARY KEY,
  valor TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS mqtt_retenidos (
  tema TEXT PRIMARY KEY
);
CREATE TABLE IF NOT EXISTS mqtt_checkins (
  mac INTEGER PRIMARY KEY,
  intervalo INTEGER NOT NULL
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

std::optional<std::int64_t> RegistroPublicadas::consultar(const MapaStore& store, const Mac& mac) {
  const auto lock = store.bloquear();
  SQLite::Database bd = abrir_solo_lectura(store.ruta_bd());
  SQLite::Statement consulta(bd, "SELECT posicion FROM mqtt_publicadas WHERE mac = ?");
  consulta.bind(1, como_bd(mac));
  if (!consulta.executeStep()) {
    return std::nullopt;
  }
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
  SQLite::Database bd = abrir();
  SQLite::Statement crear(bd, "INSERT INTO mqtt_publicador (clave, valor) VALUES ('sesion', ?) ON CONFLICT(clave) DO NOTHING");
  crear.bind(1, sesion_nueva());
  crear.exec();
  SQLite::Statement consulta(bd, "SELECT valor FROM mqtt_publicador WHERE clave = 'sesion'");
  consulta.executeStep();
  sesion_ = consulta.getColumn(0).getString();
  return *sesion_;
}

SQLite::Database RegistroPublicadas::abrir() {
  SQLite::Database bd = abrir_conexion(store_.ruta_bd());
  if (!esquema_listo_) {
    bd.exec(ESQUEMA_PUBLICADOR);
    esquema_listo_ = true;
  }
  return bd;
}

std::optional<std::int64_t> RegistroPublicadas::intervalo_checkin(const Mac& mac) {
  if (en_memoria_) {
    const auto it = en_memoria_intervalos_.find(mac.to_long());
    return it != en_memoria_intervalos_.end() ? std::optional(it->second) : std::nullopt;
  }
  const auto lock = store_.bloquear();
  SQLite::Database bd = abrir();
  SQLite::Statement consulta(bd, "SELECT intervalo FROM mqtt_checkins WHERE mac = ?");
  consulta.bind(1, como_bd(mac));
  if (!consulta.executeStep()) {
    return std::nullopt;
  }
  return consulta.getColumn(0).getInt64();
}

void RegistroPublicadas::guardar_intervalo_checkin(const Mac& mac, std::int64_t segundos) {
  if (en_memoria_) {
    en_memoria_intervalos_[mac.to_long()] = segundos;
    return;
  }
  const auto lock = store_.bloquear();
  SQLite::Database bd = abrir();
  SQLite::Statement escritura(bd,
                              "INSERT INTO mqtt_checkins (mac, intervalo) VALUES (?, ?) "
                              "ON CONFLICT(mac) DO UPDATE SET intervalo = excluded.intervalo");
  escritura.bind(1, como_bd(mac));
  escritura.bind(2, segundos);
  escritura.exec();
}

void RegistroPublicadas::olvidar_intervalo_checkin(const Mac& mac) {
  if (en_memoria_) {
    en_memoria_intervalos_.erase(mac.to_long());
    return;
  }
  const auto lock = store_.bloquear();
  SQLite::Database bd = abrir();
  SQLite::Statement borrado(bd, "DELETE FROM mqtt_checkins WHERE mac = ?");
  borrado.bind(1, como_bd(mac));
  borrado.exec();
}

std::set<std::string> RegistroPublicadas::retenidos() {
  if (!retenidos_) {
    retenidos_.emplace();
    if (!en_memoria_) {
      const auto lock = store_.bloquear();
      SQLite::Database bd = abrir();
      SQLite::Statement consulta(bd, "SELECT tema FROM mqtt_retenidos");
      while (consulta.executeStep()) {
        retenidos_->insert(consulta.getColumn(0).getString());
      }
    }
  }
  return *retenidos_;
}

void RegistroPublicadas::recordar_retenido(const std::string& tema) {
  retenidos();
  if (!retenidos_->insert(tema).second || en_memoria_) {
    return;
  }
  const auto lock = store_.bloquear();
  SQLite::Database bd = abrir();
  SQLite::Statement escritura(bd, "INSERT INTO mqtt_retenidos (tema) VALUES (?) ON CONFLICT(tema) DO NOTHING");
  escritura.bind(1, tema);
  escritura.exec();
}

void RegistroPublicadas::olvidar_retenido(const std::string& tema) {
  retenidos();
  if (retenidos_->erase(tema) == 0 || en_memoria_) {
    return;
  }
  const auto lock = store_.bloquear();
  SQLite::Database bd = abrir();
  SQLite::Statement borrado(bd, "DELETE FROM mqtt_retenidos WHERE tema = ?");
  borrado.bind(1, tema);
  borrado.exec();
}

}  // namespace tarnel

/*
 * Keeps, between runs, how far each device's samples have been acknowledged, along with the
 * session name, the retained topics and the check-in intervals. Marks have their own table, where
 * leer creates a device's row and avanzar moves it only from the value the caller last saw; the
 * rest are keys in `metadatos`. Every access to the database holds the store's lock and opens a
 * connection for that call alone. With en_memoria_ set, the same operations work on members and
 * write nothing to disk. The session and the set of retained topics are read once and then served
 * from memory.
 */
#include "publish/RegistroPublicadas.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "notify/secure_random.h"
#include "storage/conexion_bd.h"
#include "storage/metadatos_bd.h"
#include "storage/valores_bd.h"

namespace tarnel {

namespace {

// The rest is kept under keys of their own in the store's `metadatos`: a
// table of the publisher's would make every connection of the engine parse
// a larger schema.
constexpr std::string_view CLAVE_SESION = "mqtt_sesion";
constexpr std::string_view PREFIJO_RETENIDO = "mqtt_retenido:";
constexpr std::string_view PREFIJO_CHECKIN = "mqtt_checkin:";

std::string clave_checkin(const Mac& mac) { return std::string(PREFIJO_CHECKIN) + mac.to_decimal_string(); }

// Sixteen random bytes become 32 lowercase hex digits; a byte of 10 gives "0a". Each buffer holds
// two digits and the terminating null.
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

// Returns nullopt for a device the store does not hold, so no mark is created for it. A device
// without a mark starts at -1, just before position 0.
std::optional<std::int64_t> RegistroPublicadas::leer(const Mac& mac) {
  const auto lock = store_.bloquear();
  if (!store_.contiene(mac)) {
    return std::nullopt;
  }
  if (en_memoria_) {
    return en_memoria_marcas_.emplace(mac.to_long(), -1).first->second;
  }
  SQLite::Database bd = abrir_conexion(store_.ruta_bd());
  // The conflict clause leaves an existing mark as it is. Afterwards the row surely exists, so the
  // SELECT below needs no check for an empty result, and avanzar has a row to update.
  SQLite::Statement crear(bd, "INSERT INTO mqtt_publicadas (mac, posicion) VALUES (?, -1) ON CONFLICT(mac) DO NOTHING");
  crear.bind(1, clave_bd(mac));
  crear.exec();
  SQLite::Statement consulta(bd, "SELECT posicion FROM mqtt_publicadas WHERE mac = ?");
  consulta.bind(1, clave_bd(mac));
  consulta.executeStep();
  return consulta.getColumn(0).getInt64();
}

// Reads through a read-only connection and, unlike leer, never creates the row: nullopt means no
// mark is stored.
std::optional<std::int64_t> RegistroPublicadas::consultar(const MapaStore& store, const Mac& mac) {
  const auto lock = store.bloquear();
  SQLite::Database bd = abrir_solo_lectura(store.ruta_bd());
  SQLite::Statement consulta(bd, "SELECT posicion FROM mqtt_publicadas WHERE mac = ?");
  consulta.bind(1, clave_bd(mac));
  if (!consulta.executeStep()) {
    return std::nullopt;
  }
  return consulta.getColumn(0).getInt64();
}

// Compare and set for each entry, with the results in the order of `avances`. With a mark at 499,
// an entry with vista 499 and nueva 999 succeeds; a second one still carrying vista 499 gets false
// and changes nothing.
std::vector<bool> RegistroPublicadas::avanzar(const std::vector<Avance>& avances) {
  std::vector<bool> hechos;
  hechos.reserve(avances.size());
  const auto lock = store_.bloquear();
  if (en_memoria_) {
    for (const auto& a : avances) {
      const auto it = en_memoria_marcas_.find(a.mac.to_long());
      // Nothing in this function drops the entry of a device that has left the store, so its
      // presence there is checked as well.
      const bool hecho = it != en_memoria_marcas_.end() && it->second == a.vista && store_.contiene(a.mac);
      if (hecho) {
        it->second = a.nueva;
      }
      hechos.push_back(hecho);
    }
    return hechos;
  }
  SQLite::Database bd = abrir_conexion(store_.ruta_bd());
  // One transaction covers all the marks: an exception before the commit rolls every one of them
  // back.
  SQLite::Transaction transaccion(bd);
  SQLite::Statement escritura(bd, "UPDATE mqtt_publicadas SET posicion = ? WHERE mac = ? AND posicion = ?");
  for (const auto& a : avances) {
    escritura.bind(1, a.nueva);
    escritura.bind(2, clave_bd(a.mac));
    escritura.bind(3, a.vista);
    // The WHERE clause does the comparison, so one changed row means the mark was still at
    // `vista`; a missing row counts as a failure too.
    hechos.push_back(escritura.exec() == 1);
    // SQLite refuses new bindings on a statement that has been stepped until it is reset.
    escritura.reset();
  }
  transaccion.commit();
  return hechos;
}

// Created at the first call and stored, so later runs on the same database keep the same session;
// in memory it lasts as long as this object.
std::string RegistroPublicadas::sesion() {
  if (sesion_) {
    return *sesion_;
  }
  if (en_memoria_) {
    return *(sesion_ = sesion_nueva());
  }
  const auto lock = store_.bloquear();
  SQLite::Database bd = abrir_conexion(store_.ruta_bd());
  auto guardada = leer_metadato(bd, CLAVE_SESION.data());
  if (!guardada) {
    guardada = sesion_nueva();
    escribir_metadato(bd, CLAVE_SESION.data(), *guardada);
  }
  sesion_ = guardada;
  return *sesion_;
}

std::optional<std::int64_t> RegistroPublicadas::intervalo_checkin(const Mac& mac) {
  if (en_memoria_) {
    const auto it = en_memoria_intervalos_.find(mac.to_long());
    return it != en_memoria_intervalos_.end() ? std::optional(it->second) : std::nullopt;
  }
  const auto lock = store_.bloquear();
  SQLite::Database bd = abrir_conexion(store_.ruta_bd());
  const auto texto = leer_metadato(bd, clave_checkin(mac).c_str());
  std::int64_t segundos = 0;
  // A missing key, text that does not begin with a number and a number too large for 64 bits all
  // read as no interval.
  if (!texto || std::from_chars(texto->data(), texto->data() + texto->size(), segundos).ec != std::errc{}) {
    return std::nullopt;
  }
  return segundos;
}

void RegistroPublicadas::guardar_intervalo_checkin(const Mac& mac, std::int64_t segundos) {
  if (en_memoria_) {
    en_memoria_intervalos_[mac.to_long()] = segundos;
    return;
  }
  const auto lock = store_.bloquear();
  SQLite::Database bd = abrir_conexion(store_.ruta_bd());
  escribir_metadato(bd, clave_checkin(mac).c_str(), std::to_string(segundos));
}

void RegistroPublicadas::olvidar_intervalo_checkin(const Mac& mac) {
  if (en_memoria_) {
    en_memoria_intervalos_.erase(mac.to_long());
    return;
  }
  const auto lock = store_.bloquear();
  SQLite::Database bd = abrir_conexion(store_.ruta_bd());
  borrar_metadato(bd, clave_checkin(mac).c_str());
}

std::set<std::string> RegistroPublicadas::retenidos() {
  if (!retenidos_) {
    retenidos_.emplace();
    if (!en_memoria_) {
      const auto lock = store_.bloquear();
      SQLite::Database bd = abrir_conexion(store_.ruta_bd());
      // The keys with the prefix, as a range of the primary key.
      std::string fin(PREFIJO_RETENIDO);
      // Raising the last character gives the first key past the prefix: ':' becomes ';', so the
      // range runs from "mqtt_retenido:" up to, but not including, "mqtt_retenido;".
      fin.back() = static_cast<char>(fin.back() + 1);
      SQLite::Statement consulta(bd, "SELECT clave FROM metadatos WHERE clave >= ? AND clave < ?");
      consulta.bind(1, std::string(PREFIJO_RETENIDO));
      consulta.bind(2, fin);
      while (consulta.executeStep()) {
        retenidos_->insert(consulta.getColumn(0).getString().substr(PREFIJO_RETENIDO.size()));
      }
    }
  }
  return *retenidos_;
}

void RegistroPublicadas::recordar_retenido(const std::string& tema) {
  // Loads the set on first use; without it the optional dereferenced below could be empty.
  retenidos();
  // A topic already in the set returns here, so publishing it again costs no database write.
  if (!retenidos_->insert(tema).second || en_memoria_) {
    return;
  }
  const auto lock = store_.bloquear();
  SQLite::Database bd = abrir_conexion(store_.ruta_bd());
  // The topic lives in the key itself; retenidos reads only keys, never this value.
  escribir_metadato(bd, (std::string(PREFIJO_RETENIDO) + tema).c_str(), "");
}

void RegistroPublicadas::olvidar_retenido(const std::string& tema) {
  retenidos();
  // A topic that was not in the set has no key to delete, so the database is left alone.
  if (retenidos_->erase(tema) == 0 || en_memoria_) {
    return;
  }
  const auto lock = store_.bloquear();
  SQLite::Database bd = abrir_conexion(store_.ruta_bd());
  borrar_metadato(bd, (std::string(PREFIJO_RETENIDO) + tema).c_str());
}

}  // namespace tarnel

/*
 * Keeps the marks through a read that creates a missing row and a compare-and-set update: the
 * caller hands the value it got from leer back to avanzar as `vista`.
 */
#include "publish/RegistroPublicadas.h"

#include <SQLiteCpp/Statement.h>

#include "storage/conexion_bd.h"

namespace tarnel {

namespace {

std::int64_t como_bd(const Mac& mac) { return static_cast<std::int64_t>(mac.to_long()); }

}  // namespace

std::optional<std::int64_t> RegistroPublicadas::leer(const Mac& mac) {
  const auto lock = store_.bloquear();
  // The lock is held from this check through the insert, so the row is created only for a device
  // the store still holds.
  if (!store_.contiene(mac)) {
    return std::nullopt;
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

bool RegistroPublicadas::avanzar(const Mac& mac, std::int64_t vista, std::int64_t nueva) {
  const auto lock = store_.bloquear();
  SQLite::Database bd = abrir_conexion(store_.ruta_bd());
  // With 40 stored, avanzar(mac, 40, 90) changes one row and returns true; if the mark has dropped
  // to 12, no row matches and 12 stays.
  SQLite::Statement escritura(bd, "UPDATE mqtt_publicadas SET posicion = ? WHERE mac = ? AND posicion = ?");
  escritura.bind(1, nueva);
  escritura.bind(2, como_bd(mac));
  escritura.bind(3, vista);
  return escritura.exec() == 1;
}

}  // namespace tarnel

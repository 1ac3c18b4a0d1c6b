#pragma once
// The write statements of one store operation on its connection, each
// prepared on first use and reused for every row, all values bound.

#include <cstdint>
#include <optional>
#include <string>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <rapidjson/stringbuffer.h>

#include "model/DatoT.h"
#include "model/DatosTree.h"
#include "model/Dispositivo.h"
#include "storage/SeguimientoMuestras.h"

namespace tarnel {

// The metadata column of a device: its object in the compact layout.
std::string metadatos_compactos(const Dispositivo& dispositivo);

class EscrituraBd {
 public:
  // With `seguimiento`, every sample written or deleted is told to it first.
  explicit EscrituraBd(SQLite::Database& bd, SeguimientoEscritura* seguimiento = nullptr)
      : bd_(bd), seguimiento_(seguimiento) {}

  // Samples of `mac` between `desde` and `hasta` follow (see SeguimientoEscritura).
  void anunciar_muestras(std::uint64_t mac, std::int64_t desde, std::int64_t hasta);

  // The metadata row, under the device's own identifier.
  void escribir_dispositivo(const Dispositivo& dispositivo);
  void escribir_muestra(std::uint64_t mac, std::int64_t posicion, const DatoT& dato);
  void escribir_muestras(std::uint64_t mac, const DatosTree& tree);
  // The device row; its samples go by the cascade.
  void borrar_dispositivo(std::uint64_t mac);
  void borrar_muestras(std::uint64_t mac);
  // Brings the device's broker-acknowledged position below `posicion`, so that
  // a sample stored under what was already published goes out too.
  void retroceder_publicada(std::uint64_t mac, std::int64_t posicion);
  void borrar_todos_los_dispositivos();
  // The device's broker-acknowledged position (its samples start again).
  void borrar_publicada(std::uint64_t mac);

 private:
  SQLite::Statement& preparada(std::optional<SQLite::Statement>& sentencia, const char* sql);

  SQLite::Database& bd_;
  SeguimientoEscritura* seguimiento_;
  std::optional<SQLite::Statement> dispositivo_;
  std::optional<SQLite::Statement> muestra_;
  std::optional<SQLite::Statement> borrar_dispositivo_;
  std::optional<SQLite::Statement> borrar_muestras_;
  std::optional<SQLite::Statement> retroceder_publicada_;
  std::optional<SQLite::Statement> borrar_publicada_;
  rapidjson::StringBuffer json_;
};

}  // namespace tarnel

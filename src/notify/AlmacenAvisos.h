#pragma once
// The outbox's table in the device database (`avisos_pendientes`): one row per
// alarm text and recipient, from the moment it is decided until its channel
// confirms it, so that a restart delivers what the last run could not.
//
// Every operation opens its own connection and runs one short transaction, as
// the device store does; nothing here holds a lock or calls anybody. Errors
// are thrown to the caller (a database that cannot be written).

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "notify/Aviso.h"

namespace tarnel {

struct AvisoPendiente {
  // Order of the alarms, per recipient and across runs; the row's key.
  std::int64_t orden = 0;
  std::string canal;
  std::string destino;
  Aviso aviso;
  // Failed attempts so far.
  int intentos = 0;

  bool operator==(const AvisoPendiente&) const = default;
};

class AlmacenAvisos {
 public:
  explicit AlmacenAvisos(std::filesystem::path ruta_bd) : _ruta(std::move(ruta_bd)) {}

  // Creates the table when missing and returns its rows by order.
  std::vector<AvisoPendiente> cargar() const;
  // One transaction; a row already stored under the same order is replaced.
  void guardar(std::span<const AvisoPendiente> filas) const;
  void borrar(std::span<const std::int64_t> ordenes) const;
  void actualizar_intentos(std::int64_t orden, int intentos) const;

  const std::filesystem::path& ruta_bd() const { return _ruta; }

 private:
  std::filesystem::path _ruta;
};

}  // namespace tarnel

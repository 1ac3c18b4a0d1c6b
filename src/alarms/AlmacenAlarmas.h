#pragma once
// The alarm tables of the device database: each device's excursions
// (`excursiones`) and runs of sensor diagnostic codes (`errores_sensor`), its
// alarm settings (`ajustes_alarma`) and the state of its live alarms
// (`estado_alarmas`), so that a restart neither forgets an excursion nor sends
// an alarm again.
//
// Every operation opens its own connection and runs one short transaction, as
// the device store does; nothing here holds a lock or calls anybody. The rows
// are keyed by the device identifier without a reference to the device row, so
// the store's close-time snapshot (which rewrites the device rows) keeps them.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "alarms/AjustesAlarma.h"
#include "alarms/DetectorErroresSensor.h"
#include "alarms/EstadoAlarmas.h"
#include "alarms/Excursion.h"
#include "foundations/Mac.h"

namespace tarnel {

// How an excursion was (or was not) reported.
enum class AvisoExcursion {
  pendiente,  // brought by a download, not reported yet
  en_vivo,    // a live alarm covered it
  historial,  // its own message went out at the end of the download that brought it
  resumida,   // counted in the "… y n excursiones más" line
  corta,      // shorter than the alarm delay: kept, not sent
  anterior,   // already in the record when the alarms first looked at it
  historial_abierta,  // its message went out while it was open: its end is still to be told
};

std::string_view nombre_aviso_excursion(AvisoExcursion aviso);

struct ExcursionGuardada {
  std::int64_t id = 0;
  Excursion excursion;
  AvisoExcursion aviso = AvisoExcursion::pendiente;
};

// A run of sensor diagnostic codes of the record, reported as excursions are.
struct RachaGuardada {
  std::int64_t id = 0;
  RachaErrores racha;
  AvisoExcursion aviso = AvisoExcursion::pendiente;
};

class AlmacenAlarmas {
 public:
  explicit AlmacenAlarmas(std::filesystem::path ruta_bd) : _ruta(std::move(ruta_bd)) {}

  // Creates the three tables when missing (the database must exist).
  void crear_tablas() const;

  // The stored settings, or the defaults (also for a database without the table).
  AjustesAlarma ajustes(const Mac& mac) const;
  // Throws std::invalid_argument (nothing written) for settings out of range.
  void guardar_ajustes(const Mac& mac, const AjustesAlarma& ajustes) const;

  EstadoAlarmas estado(const Mac& mac) const;
  void guardar_estado(const Mac& mac, const EstadoAlarmas& estado) const;

  // Every device's excursion under way, by identifier number (Mac::to_long):
  // the record's latest open one, else the one its check-ins see. One short
  // read for all devices; a database without the tables has none.
  std::map<std::uint64_t, Excursion> excursiones_abiertas() const;

  // Oldest first.
  std::vector<ExcursionGuardada> excursiones(const Mac& mac) const;
  std::vector<ExcursionGuardada> excursiones(const Mac& mac, AvisoExcursion aviso) const;
  // Inserts the rows with id 0 (their id is filled in) and updates the others, in one transaction.
  void guardar_excursiones(const Mac& mac, std::span<ExcursionGuardada> filas) const;
  // Makes `filas` the device's excursions: rows with an id are updated and
  // keep it, those with id 0 are inserted (ids filled in), any other goes.
  void reemplazar_excursiones(const Mac& mac, std::span<ExcursionGuardada> filas) const;
  void marcar(std::span<const std::int64_t> ids, AvisoExcursion aviso) const;

  // The runs of diagnostic codes (`errores_sensor`), as the excursions above.
  std::vector<RachaGuardada> rachas(const Mac& mac) const;
  void guardar_rachas(const Mac& mac, std::span<RachaGuardada> filas) const;
  void reemplazar_rachas(const Mac& mac, std::span<RachaGuardada> filas) const;
  void marcar_rachas(std::span<const std::int64_t> ids, AvisoExcursion aviso) const;
  // The excursions and live state of a logger whose flash was erased (its settings stay).
  void olvidar(const Mac& mac) const;

  const std::filesystem::path& ruta_bd() const { return _ruta; }

 private:
  std::filesystem::path _ruta;
};

}  // namespace tarnel

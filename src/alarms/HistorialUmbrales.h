#pragma once
// Every change of a device's alarm limits and alarm settings, with the time
// from which it holds (`historial_umbrales`), so that a sample is judged by the
// rules in force when it was recorded, and a report can say which rules held
// over a period. The first entry of a device holds from the start of its
// record (`desde` 0): the limits it was paired with, or the first the alarms
// knew of it.
//
// Every operation opens its own connection and runs one short transaction, as
// the device store does; nothing here holds a lock or calls anybody. Reads
// refuse writes, so the exporter can use them on a running program's folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "alarms/TramosUmbrales.h"
#include "foundations/Mac.h"

namespace tarnel {

class HistorialUmbrales {
 public:
  explicit HistorialUmbrales(std::filesystem::path ruta_bd) : _ruta(std::move(ruta_bd)) {}

  // Creates the table when missing (the database must exist).
  void crear_tabla() const;
  // Appends the rules unless the latest entry already holds them; true when written.
  bool registrar(const Mac& mac, const UmbralesVigentes& vigentes) const;

  // The device's rules over time; empty for a database without the table.
  TramosUmbrales tramos(const Mac& mac) const;
  // The rules in force at `t`; none when nothing is recorded.
  std::optional<UmbralesVigentes> vigentes_en(const Mac& mac, std::int64_t t) const;
  // The rules in force at some moment of [desde, hasta), oldest first.
  std::vector<UmbralesVigentes> cambios_entre(const Mac& mac, std::int64_t desde, std::int64_t hasta) const;

 private:
  std::filesystem::path _ruta;
};

}  // namespace tarnel

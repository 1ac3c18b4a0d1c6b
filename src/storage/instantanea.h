#pragma once
// The close-time snapshot. The full form rewrites every row from memory; the
// incremental form writes only what differs from the database and leaves it
// row for row as the full form would: device rows the map no longer holds go,
// missing or changed device rows are written, samples a tree marks as changed
// are written, and devices whose stored samples may hold more than that are
// rewritten whole. Both run inside the caller's transaction.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "storage/MapaDispositivos.h"
#include "storage/SeguimientoMuestras.h"

namespace tarnel {

struct PlanCierre {
  struct Dispositivo {
    const tarnel::Dispositivo* dispositivo = nullptr;
    std::string metadatos;        // the row to write, or empty when the stored one is current
    bool muestras_enteras = false;  // delete the stored samples and write the whole tree
  };
  std::vector<std::uint64_t> filas_sobrantes;
  std::vector<Dispositivo> dispositivos;

  bool vacio() const { return filas_sobrantes.empty() && dispositivos.empty(); }
};

// `enteros`: identifiers whose stored samples may differ from memory beyond
// the trees' own change marks.
PlanCierre planificar_cierre(SQLite::Database& bd, const MapaDispositivos& mapa,
                             const std::set<std::uint64_t>& enteros);
// `seguimiento`, when given, is told of every sample written or deleted.
void aplicar_cierre(SQLite::Database& bd, const PlanCierre& plan, SeguimientoEscritura* seguimiento = nullptr);

void escribir_instantanea_completa(SQLite::Database& bd, const MapaDispositivos& mapa,
                                   SeguimientoEscritura* seguimiento = nullptr);

// After either form has been committed: nothing in memory is unwritten any more.
void olvidar_cambios(const MapaDispositivos& mapa);

}  // namespace tarnel

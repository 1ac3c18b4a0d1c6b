/*
 * Brings the device and sample rows of the database into line with the map held in memory.
 * planificar_cierre only reads: it compares the stored metadata text with freshly made text and
 * returns the work to do, which aplicar_cierre then carries out; escribir_instantanea_completa
 * skips the comparison and rewrites everything. A plan points into the map's devices, so the map
 * has to outlive it and stay unchanged until it is applied. Both steps read the trees' change
 * marks, so olvidar_cambios comes after them.
 */
#include "storage/instantanea.h"

#include <optional>
#include <unordered_map>

#include <SQLiteCpp/Statement.h>

#include "storage/EscrituraBd.h"

namespace tarnel {

PlanCierre planificar_cierre(SQLite::Database& bd, const MapaDispositivos& mapa,
                             const std::set<std::uint64_t>& enteros) {
  std::unordered_map<std::uint64_t, std::string> guardadas;
  {
    SQLite::Statement filas(bd, "SELECT mac, datos_json FROM dispositivos");
    while (filas.executeStep()) {
      guardadas.emplace(static_cast<std::uint64_t>(filas.getColumn(0).getInt64()), filas.getColumn(1).getString());
    }
  }
  PlanCierre plan;
  for (const auto& entrada : mapa.entradas()) {
    const Dispositivo& d = *entrada.dispositivo;
    // Rows go under the device's own identifier, as the full snapshot writes them.
    const std::uint64_t mac = d.get_mac().to_long();
    PlanCierre::Dispositivo paso{&d, metadatos_compactos(d), enteros.contains(mac)};
    const auto guardada = guardadas.find(mac);
    if (guardada == guardadas.end()) {
      // A device without a row needs all its samples; its metadata text stays filled, so the row
      // is written too.
      paso.muestras_enteras = true;
    } else {
      if (guardada->second == paso.metadatos) {
        paso.metadatos.clear();
      }
      // What is left in guardadas after the loop has no device in the map and becomes
      // filas_sobrantes.
      guardadas.erase(guardada);
    }
    if (!paso.metadatos.empty() || paso.muestras_enteras || !d.datos_tree.cambiadas().empty()) {
      plan.dispositivos.push_back(std::move(paso));
    }
  }
  for (const auto& [mac, json] : guardadas) {
    plan.filas_sobrantes.push_back(mac);
  }
  return plan;
}

void aplicar_cierre(SQLite::Database& bd, const PlanCierre& plan, SeguimientoEscritura* seguimiento) {
  EscrituraBd escritura(bd, seguimiento);
  for (const auto mac : plan.filas_sobrantes) {
    escritura.borrar_dispositivo(mac);
  }
  for (const auto& paso : plan.dispositivos) {
    const Dispositivo& d = *paso.dispositivo;
    const std::uint64_t mac = d.get_mac().to_long();
    if (!paso.metadatos.empty()) {
      escritura.escribir_dispositivo(d);
    }
    if (paso.muestras_enteras) {
      // Deleting first also removes stored positions that the tree no longer holds.
      escritura.borrar_muestras(mac);
      escritura.escribir_muestras(mac, d.datos_tree);
      continue;
    }
    // The range is announced before the first write: changes visited at 4, 9 and 12 announce 4 to
    // 12.
    std::optional<std::int64_t> primera;
    std::int64_t ultima = 0;
    d.datos_tree.cambiadas().for_each([&](std::int64_t posicion) {
      primera = primera.value_or(posicion);
      ultima = posicion;
    });
    if (primera) {
      escritura.anunciar_muestras(mac, *primera, ultima);
    }
    d.datos_tree.cambiadas().for_each([&](std::int64_t posicion) {
      // A position marked as changed but without a sample in the tree is passed over.
      if (const DatoT* dato = d.datos_tree.obtener(posicion)) {
        escritura.escribir_muestra(mac, posicion, *dato);
      }
    });
  }
}

void escribir_instantanea_completa(SQLite::Database& bd, const MapaDispositivos& mapa,
                                   SeguimientoEscritura* seguimiento) {
  EscrituraBd escritura(bd, seguimiento);
  escritura.borrar_todos_los_dispositivos();
  for (const auto& entrada : mapa.entradas()) {
    const Dispositivo& d = *entrada.dispositivo;
    escritura.escribir_dispositivo(d);
    // The samples follow the row they refer to: the device's own identifier.
    escritura.escribir_muestras(d.get_mac().to_long(), d.datos_tree);
  }
}

void olvidar_cambios(const MapaDispositivos& mapa) {
  for (const auto& entrada : mapa.entradas()) {
    entrada.dispositivo->datos_tree.olvidar_cambios();
  }
}

}  // namespace tarnel

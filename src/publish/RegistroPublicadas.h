#pragma once
// What the publisher keeps between runs, in the store's database: per device
// the highest position whose batch the broker acknowledged ("mqtt_publicadas";
// -1: none yet); in its `metadatos`, the interval between a device's
// check-ins, the retained topics it published (so that what the settings no
// longer ask for is emptied) and the name of this installation's session. The store lowers a mark itself when it writes samples
// below it and clears it with the device or its samples, so the publisher
// writes a mark only over the value it last saw.
//
// In memory instead, for a one-off load that must write nothing into the
// data folder: every mark starts at -1 and goes with the process.
//
// Every call takes the store lock for one short transaction on its own
// connection, never across anything else.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundations/Mac.h"
#include "storage/MapaStore.h"

namespace tarnel {

class RegistroPublicadas {
 public:
  RegistroPublicadas(MapaStore& store, bool en_memoria = false) : store_(store), en_memoria_(en_memoria) {}

  // The stored mark of a device the store holds, creating it at -1 when
  // missing; nothing for a device the store no longer holds.
  std::optional<std::int64_t> leer(const Mac& mac);
  // The stored mark as it is, writing nothing; nothing when there is none.
  static std::optional<std::int64_t> consultar(const MapaStore& store, const Mac& mac);

  struct Avance {
    Mac mac;
    std::int64_t vista;
    std::int64_t nueva;
  };
  // Writes each `nueva` only where the mark still is `vista`, in one
  // transaction; per entry, false where it moved meanwhile (samples stored
  // below it, the device or its samples gone).
  std::vector<bool> avanzar(const std::vector<Avance>& avances);

  // This installation's name in its messages: random, made once and kept.
  std::string sesion();

  // The interval between a device's check-ins as last kept (seconds), so
  // that it is known from the start after a restart.
  std::optional<std::int64_t> intervalo_checkin(const Mac& mac);
  void guardar_intervalo_checkin(const Mac& mac, std::int64_t segundos);
  void olvidar_intervalo_checkin(const Mac& mac);

  // The retained topics published and not emptied since.
  std::set<std::string> retenidos();
  void recordar_retenido(const std::string& tema);
  void olvidar_retenido(const std::string& tema);

 private:
  MapaStore& store_;
  const bool en_memoria_;
  std::map<std::uint64_t, std::int64_t> en_memoria_marcas_;
  std::map<std::uint64_t, std::int64_t> en_memoria_intervalos_;
  std::optional<std::set<std::string>> retenidos_;
  std::optional<std::string> sesion_;
};

}  // namespace tarnel

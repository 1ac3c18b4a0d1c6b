#pragma once
// Owner of every device for the whole run and of their persistent copy in
// SQLite. Every change is written through at once in one short transaction on
// its own connection; the full rewrite happens only at close.
//
// Locking: one recursive lock guards the map and the database, and it is also
// the lock that serialises every access to a device's fields, from any thread
// (take `bloquear()` around every read or change of a Dispositivo). The store
// calls nobody while holding it, so it is always the innermost lock.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundations/Mac.h"
#include "model/Dispositivo.h"
#include "storage/CambioStore.h"
#include "storage/MapaNoImportado.h"
#include "storage/SeguimientoMuestras.h"

namespace tarnel {

class MapaStore {
 public:
  using DispositivoPtr = std::shared_ptr<Dispositivo>;

  // Without a location: "tarnel.db" and "mapa_python.json" in the data folder.
  // A location ending in ".json" names the map (database beside it with ".db");
  // any other names the database (map "mapa_python.json" in its folder).
  explicit MapaStore(std::optional<std::filesystem::path> ubicacion = std::nullopt);

  // Creates the schema and loads the map (or imports the JSON map into an empty database).
  // A row it cannot read throws std::runtime_error naming the file and the
  // row's identifier; the map then stays as it was. A damaged database file
  // throws BdDanada, and is left as it was.
  void cargar();
  // The same load without creating or changing any file: the database is
  // read when it holds devices, else the JSON map is imported in memory only.
  // Throws std::runtime_error, naming the file, when either cannot be read.
  // For readers such as the command-line exporter; nothing is written after it.
  void cargar_sin_escribir();
  // Set by cargar when the JSON map could not be imported and was moved aside.
  const std::optional<MapaNoImportado>& mapa_no_importado() const;
  // Set by cargar when it imported the JSON map into an empty database.
  struct MapaImportado {
    std::filesystem::path ruta;
    std::size_t dispositivos = 0;
    std::size_t muestras = 0;
  };
  const std::optional<MapaImportado>& mapa_importado() const;

  // A record kept beside the samples (the audit chain): told of every sample
  // each operation writes or deletes, inside its transaction. Set while
  // wiring, before cargar.
  void seguir_muestras(std::shared_ptr<SeguimientoMuestras> seguimiento);

  bool contiene(const Mac& mac) const;
  // The stored object itself, or nullptr.
  DispositivoPtr obtener(const Mac& mac) const;
  // The first device in `values` order, or nullptr.
  DispositivoPtr obtener() const;
  // Snapshot in registration order.
  std::vector<DispositivoPtr> values() const;

  // Refuses (std::runtime_error, nothing changed) a device whose own identifier
  // is not `mac`, and an identifier with a byte above 99, whose decimal text
  // would read back as another logger.
  void put(const Mac& mac, DispositivoPtr dispositivo);
  void guardar_dispositivo(const Dispositivo& dispositivo);
  void guardar_datos(const Dispositivo& dispositivo, std::span<const std::int64_t> posiciones);
  void eliminar_datos(const Dispositivo& dispositivo);
  void remove(const Mac& mac);
  // Nothing when `antigua` is absent. Refuses (std::runtime_error, nothing
  // changed) a `nueva` that another device holds or that has a byte above 99.
  void reasignar_mac(const Mac& antigua, const Mac& nueva);
  std::string siguiente_nombre_dispositivo();

  // The close-time snapshot: leaves the database as a full snapshot of memory
  // would, writing only what differs (changed device rows, samples added or
  // given other values since their last write, devices removed or moved).
  void guardar();
  // The full snapshot: every row rewritten from memory.
  void guardar_completo();
  // Development export of everything into the JSON map; returns its path. The
  // file is left as it is when the store has not changed since the export that
  // wrote it and the file still has that export's size and modification time.
  // Refused (std::runtime_error) while an unimported map could not be moved aside.
  std::filesystem::path exportar_json_desarrollo();

  // Called after every committed change, under the store lock. Set while
  // wiring, before any other thread uses the store.
  void observar(ObservadorStore observador);

  // Why the latest write failed, in the user's words (ErrorAlmacen::motivo);
  // nothing while writes succeed. Every write operation below throws
  // ErrorAlmacen when the database refuses it.
  std::optional<std::string> fallo_escritura() const;
  // Told, under the store lock, each time writes start failing (with the
  // reason, or a new reason) and when one succeeds again (nothing). Like
  // observar: set while wiring; it only records and never calls back.
  void observar_escritura(std::function<void(const std::optional<std::string>&)> observador);

  // The store's recursive lock, also the lock of every device's fields.
  std::unique_lock<std::recursive_mutex> bloquear() const;

  const std::filesystem::path& ruta_bd() const;
  const std::filesystem::path& ruta_json() const;

 private:
  void cargar_de_bd();

  struct Impl;
  std::unique_ptr<Impl> impl_;

 public:
  ~MapaStore();
  MapaStore(const MapaStore&) = delete;
  MapaStore& operator=(const MapaStore&) = delete;
};

}  // namespace tarnel

#pragma once
// What the tests of the whole application share: the real services on a
// temporary data folder, and a logger an earlier run left in it.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundations/readings.h"
#include "shell/TarnelApp.h"
#include "storage/MapaStore.h"
#include "support/ManualClock.h"
#include "support/muestras.h"

namespace tarnel::test {

// The application in `modo` on `datos`, with no serial port to look at and a
// clock whose sleeps return at once, so that stopping is quick.
inline std::unique_ptr<TarnelApp> app_de_prueba(const std::string& modo, const std::filesystem::path& datos) {
  TarnelAppOptions options;
  options.carpeta_datos = datos;
  options.enumerator = [] { return std::optional<std::vector<PortInfo>>(std::vector<PortInfo>{}); };
  options.clock = std::make_shared<ManualClock>();
  return std::make_unique<TarnelApp>(modo, std::move(options));
}

// `nombre` stored in `datos` with ten samples of 22 °C a minute apart from
// 17/03/2025 14:00, as an earlier run left it.
inline void guardar_dispositivo(const std::filesystem::path& datos, const Mac& mac, const std::string& nombre) {
  MapaStore store(datos / "tarnel.db");
  store.cargar();
  auto device = std::make_shared<Dispositivo>();
  device->configuracion.mac = mac;
  device->configuracion.nombre = nombre;
  for (std::int64_t p = 0; p < 10; ++p) {
    device->datos_tree.agregar_dato(muestra(2816, 1742216400 + 60 * p, true), p);
  }
  store.put(mac, device);
}

}  // namespace tarnel::test

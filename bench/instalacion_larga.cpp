/*
 * Fills a store with generated loggers, saves and exports it, then loads it into a second store
 * and saves again.
 */
#include "instalacion_larga.h"

#include <memory>
#include <string>

#include "model/Dispositivo.h"
#include "storage/MapaStore.h"
#include "support/muestras.h"

namespace tarnel::bench {

namespace {

constexpr std::int64_t T0 = 1742216400;

}  // namespace

// Depends only on its arguments and T0, so position 100000 continues a logger whose stored samples
// end at 99999.
DatoT muestra_de_instalacion(std::int64_t posicion, bool con_humedad) {
  return test::muestra_de_registro(posicion, con_humedad, T0);
}

void crear_instalacion_larga(const std::filesystem::path& bd) {
  MapaStore store(bd);
  store.cargar();
  for (int n = 1; n <= DISPOSITIVOS_INSTALACION; ++n) {
    const Mac mac = test::mac_n(static_cast<std::uint8_t>(n));
    auto d = std::make_shared<Dispositivo>();
    d->configuracion.mac = mac;
    // Must agree with the humidity flag of the samples below: logger 3 is type 1 without it,
    // logger 4 type 2 with it.
    d->configuracion.tipo_dispositivo = n % 2 == 0 ? 2 : 1;
    d->configuracion.nombre = "Tarnel " + std::to_string(n);
    for (std::int64_t p = 0; p < MUESTRAS_INSTALACION / DISPOSITIVOS_INSTALACION; ++p) {
      d->datos_tree.colocar_cargado(p, muestra_de_instalacion(p, n % 2 == 0));
    }
    store.put(mac, d);
  }
  store.guardar();
  store.exportar_json_desarrollo();
  // A load restores each device's last reading; the close after it writes that once.
  MapaStore recargado(bd);
  recargado.cargar();
  recargado.guardar();
  recargado.exportar_json_desarrollo();
}

}  // namespace tarnel::bench

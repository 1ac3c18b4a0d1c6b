/*
 * Sets windows and devices up over the single store that the constructor loads, so what add_device
 * puts there needs no window to exist first.
 */
#include "ui_support.h"

#include <memory>


namespace tarnel::test {

WindowTest::WindowTest() : store(dir / "tarnel.db") {
  ensure_qt_application();
  store.cargar();
}

std::unique_ptr<MainWindow> WindowTest::make_window(bool debug, MainWindowCallbacks callbacks) {
  if (!callbacks.now) {
    // Captures the fixture, not the value: a test that changes now moves the window's clock too.
    callbacks.now = [this] { return now; };
  }
  return std::make_unique<MainWindow>(debug, store, sync, std::move(callbacks));
}

MapaStore::DispositivoPtr WindowTest::add_device(std::uint8_t n, std::optional<std::string> nombre, std::int64_t tipo) {
  auto device = std::make_shared<Dispositivo>();
  device->configuracion.mac = mac_n(n);
  device->configuracion.nombre = std::move(nombre);
  device->configuracion.set_tipo_dispositivo_desde_registrador(tipo);
  store.put(device->get_mac(), device);
  return device;
}

}  // namespace tarnel::test

#pragma once
// What the widget tests share: the application object, a synchronisation
// state with fixed values, and a real store on a temporary folder.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "foundations/Mac.h"
#include "storage/MapaStore.h"
#include "support/TempDir.h"
#include "sync/EstadoSincronizacion.h"
#include "ui/MainWindow.h"

namespace tarnel::test {

// The one QApplication of the test program exists (a global test environment
// creates it, offscreen unless the environment chose a platform).
void ensure_qt_application();

class FixedSyncState final : public EstadoSincronizacion {
 public:
  bool sincronizando = false;
  bool rapido = false;
  bool sesion = false;
  ProgresoSincronizacion progreso;
  std::optional<ResumenSincronizacion> resumen;
  std::optional<double> estimacion;
  mutable int estimaciones_leidas = 0;

  bool b_sincronizando() const override { return sincronizando; }
  bool modo_solicitud_rapida() const override { return rapido; }
  bool sync_sesion_activa() const override { return sesion; }
  ProgresoSincronizacion obtener_progreso_sincronizacion() const override { return progreso; }
  std::optional<ResumenSincronizacion> obtener_resumen_sincronizacion() const override { return resumen; }
  std::optional<double> obtener_estimacion_sincronizacion() const override {
    ++estimaciones_leidas;
    return estimacion;
  }
  void olvidar_paginas_recientes(const Mac& /*mac*/) override {}
};

Mac mac_n(std::uint8_t n);

// A store on a fresh folder and a window over it.
class WindowTest : public ::testing::Test {
 protected:
  WindowTest();

  std::unique_ptr<MainWindow> make_window(bool debug, MainWindowCallbacks callbacks = {});
  // A stored device with that name (absent: no own name) and type.
  MapaStore::DispositivoPtr add_device(std::uint8_t n, std::optional<std::string> nombre,
                                       std::int64_t tipo = TIPO_DISPOSITIVO_TEMP_HUM);

  TempDir dir;
  MapaStore store;
  FixedSyncState sync;
};

}  // namespace tarnel::test

/*
 * Answers the window's queries about a synchronisation from public members that a test sets
 * directly, so any state can be shown with no engine running. Nothing ties the members together: a
 * test must set a consistent combination itself.
 */
#pragma once
// A synchronisation state with fixed values, for the window's display tests.

#include <optional>

#include "sync/EstadoSincronizacion.h"

namespace tarnel::test {

class FixedSyncState final : public EstadoSincronizacion {
 public:
  bool sincronizando = false;
  bool rapido = false;
  bool sesion = false;
  ProgresoSincronizacion progreso;
  std::optional<ResumenSincronizacion> resumen;
  std::optional<double> estimacion;
  // Mutable because the const getter counts its own calls here.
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

}  // namespace tarnel::test

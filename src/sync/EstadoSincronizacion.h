#pragma once
// What the window reads of the synchronisation engine: the session flags and
// the progress record. The engine implements it; every query is safe to call
// from the user-interface thread.

#include <cstdint>
#include <optional>

#include "foundations/Mac.h"

namespace tarnel {

struct ProgresoSincronizacion {
  bool activo = false;        // a download with a known end is running
  std::int64_t recibido = 0;  // first position not yet held, within 0..total
  std::int64_t total = 0;     // end of the download (exclusive)
};

struct ResumenSincronizacion {
  Mac mac;                     // logger of the last completed download
  std::int64_t muestras = 0;   // samples it stored
  std::int64_t timestamp = 0;  // when it completed, Unix seconds
};

class EstadoSincronizacion {
 public:
  virtual ~EstadoSincronizacion() = default;

  // Flags read without the engine's lock.
  virtual bool b_sincronizando() const = 0;
  virtual bool modo_solicitud_rapida() const = 0;
  virtual bool sync_sesion_activa() const = 0;

  // Queries that take the engine's lock.
  virtual ProgresoSincronizacion obtener_progreso_sincronizacion() const = 0;
  virtual std::optional<ResumenSincronizacion> obtener_resumen_sincronizacion() const = 0;
  virtual std::optional<double> obtener_estimacion_sincronizacion() const = 0;

  // Drops the engine's memory of pages recently received from a logger
  // (a device deleted or moved to another identifier).
  virtual void olvidar_paginas_recientes(const Mac& mac) = 0;
};

}  // namespace tarnel

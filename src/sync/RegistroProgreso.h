#pragma once
// The progress record behind the window's progress bar, remaining-time
// estimate and summary. Opened at a logger's ACK, advanced with every stored
// page or batch, closed when the download completes; an interrupted download
// leaves it open, so that the same logger's next download continues it.
// Guarded by the SerialManager's _sync_lock; `sync_sesion_activa` is also read
// without it. Times are passed in: monotonic seconds for the rate history,
// Unix seconds for the summary.

#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

#include "foundations/Mac.h"
#include "sync/EstadoSincronizacion.h"

namespace tarnel {

class RegistroProgreso {
 public:
  // Pairs kept in the rate history; the oldest goes when one more is added.
  static constexpr std::size_t MAX_HISTORIAL = 11;

  std::int64_t sync_posicion_final = 0;
  std::int64_t sync_posicion_recibida = 0;
  std::atomic<bool> sync_sesion_activa{false};
  std::optional<Mac> sync_sesion_mac;
  std::int64_t sync_sesion_muestras_transferidas = 0;
  // (monotonic time, samples stored so far).
  std::deque<std::pair<double, std::int64_t>> _historial_ritmo_sincronizacion;
  std::optional<Mac> sync_resumen_mac;
  std::int64_t sync_resumen_muestras = 0;
  std::int64_t sync_resumen_timestamp = 0;

  // Opens a new record, or continues the open one of the same logger when it
  // resumes at or beyond where it stopped.
  void iniciar(const Mac& mac, std::int64_t posicion_recibida, std::int64_t posicion_final, double ahora);
  void actualizar(std::int64_t siguiente, std::int64_t muestras_transferidas, double ahora);
  void finalizar(const Mac& mac, std::int64_t ahora_unix);

  // `sincronizando` is the session's b_sincronizando; `modo_rapido` its modo_solicitud_rapida.
  ProgresoSincronizacion progreso(bool sincronizando) const;
  std::optional<ResumenSincronizacion> resumen() const;
  std::optional<double> estimacion(bool sincronizando, bool modo_rapido) const;
};

}  // namespace tarnel

/*
 * Tracks how far a download has got, its pace and the summary of the last one completed. iniciar
 * opens or continues a session, actualizar moves the position and extends the pace history, and
 * finalizar turns the running count into the summary. The queries change nothing, and the clock
 * values come from the caller.
 */
#include "sync/RegistroProgreso.h"

#include <algorithm>

namespace tarnel {

void RegistroProgreso::iniciar(const Mac& mac, std::int64_t posicion_recibida, std::int64_t posicion_final,
                               double ahora) {
  const std::int64_t final = std::max<std::int64_t>(0, posicion_final);
  const std::int64_t recibida = std::clamp<std::int64_t>(posicion_recibida, 0, final);
  // The same logger at the same or a later position continues the session with its count and
  // history. With 500 received, a call at 500 continues and one at 200 starts afresh.
  const bool nuevo = !sync_sesion_activa || sync_sesion_mac != mac || recibida < sync_posicion_recibida;
  if (nuevo) {
    sync_sesion_activa = true;
    sync_sesion_mac = mac;
    sync_sesion_muestras_transferidas = 0;
    _historial_ritmo_sincronizacion.clear();
    // This zero point gives estimacion its base, so a single actualizar is enough for a rate.
    _historial_ritmo_sincronizacion.emplace_back(ahora, 0);
    sync_resumen_mac.reset();
    sync_resumen_muestras = 0;
    sync_resumen_timestamp = 0;
  }
  sync_posicion_final = final;
  sync_posicion_recibida = recibida;
}

void RegistroProgreso::actualizar(std::int64_t siguiente, std::int64_t muestras_transferidas, double ahora) {
  sync_posicion_recibida = std::clamp<std::int64_t>(siguiente, 0, std::max<std::int64_t>(0, sync_posicion_final));
  if (!sync_sesion_activa) {
    return;
  }
  sync_sesion_muestras_transferidas += std::max<std::int64_t>(0, muestras_transferidas);
  _historial_ritmo_sincronizacion.emplace_back(ahora, sync_sesion_muestras_transferidas);
  // Dropping the oldest points makes the rate follow recent pace instead of the whole session.
  while (_historial_ritmo_sincronizacion.size() > MAX_HISTORIAL) {
    _historial_ritmo_sincronizacion.pop_front();
  }
}

void RegistroProgreso::finalizar(const Mac& mac, std::int64_t ahora_unix) {
  // A repeated call finds the session closed and leaves the first summary and its time in place.
  if (!sync_sesion_activa || sync_sesion_mac != mac) {
    return;
  }
  sync_sesion_activa = false;
  sync_resumen_mac = mac;
  sync_resumen_muestras = sync_sesion_muestras_transferidas;
  sync_resumen_timestamp = ahora_unix;
}

ProgresoSincronizacion RegistroProgreso::progreso(bool sincronizando) const {
  ProgresoSincronizacion p;
  p.total = std::max<std::int64_t>(0, sync_posicion_final);
  p.recibido = std::clamp<std::int64_t>(sync_posicion_recibida, 0, p.total);
  p.activo = sincronizando && p.total > 0;
  return p;
}

std::optional<ResumenSincronizacion> RegistroProgreso::resumen() const {
  if (!sync_resumen_mac) {
    return std::nullopt;
  }
  return ResumenSincronizacion{*sync_resumen_mac, sync_resumen_muestras, sync_resumen_timestamp};
}

std::optional<double> RegistroProgreso::estimacion(bool sincronizando, bool modo_rapido) const {
  if (!sincronizando || !modo_rapido || !sync_sesion_activa || _historial_ritmo_sincronizacion.size() < 2) {
    return std::nullopt;
  }
  const auto& [t0, n0] = _historial_ritmo_sincronizacion.front();
  const auto& [t1, n1] = _historial_ritmo_sincronizacion.back();
  const double segundos = t1 - t0;
  const std::int64_t muestras = n1 - n0;
  if (segundos <= 0 || muestras <= 0) {
    return std::nullopt;
  }
  const std::int64_t pendientes = std::max<std::int64_t>(0, sync_posicion_final - sync_posicion_recibida);
  // With 200 samples in 10 seconds and 600 pending, 600 * 10 / 200 gives 30 seconds.
  return static_cast<double>(pendientes) * segundos / static_cast<double>(muestras);
}

}  // namespace tarnel

/*
 * Turns the state of the sync engine into one line of text and a bar position, in two steps. The
 * first function queries the engine and copies the answers into a snapshot; the second works from
 * that snapshot alone and asks the engine nothing.
 */
#include "ui/sync_progress_text.h"

#include <algorithm>
#include <charconv>

#include "foundations/time_texts.h"

namespace tarnel {

SyncProgressSnapshot read_sync_progress(const EstadoSincronizacion& estado, const std::optional<Mac>& dispositivo) {
  SyncProgressSnapshot snapshot;
  snapshot.progreso = estado.obtener_progreso_sincronizacion();
  snapshot.resumen = estado.obtener_resumen_sincronizacion();
  // With no device there is no MAC to match, so the summary is dropped as it is for another
  // logger.
  if (snapshot.resumen && (!dispositivo || dispositivo->to_long() != snapshot.resumen->mac.to_long())) {
    snapshot.resumen.reset();
  }
  snapshot.sesion_activa = estado.sync_sesion_activa();
  snapshot.modo_rapido = estado.modo_solicitud_rapida();
  // The estimate only ever shows in fast mode.
  if (snapshot.progreso.activo && snapshot.modo_rapido) {
    snapshot.estimacion = estado.obtener_estimacion_sincronizacion();
  }
  return snapshot;
}

SyncProgressView sync_progress_view(const SyncProgressSnapshot& snapshot) {
  const auto& [activo, recibido, total] = snapshot.progreso;
  SyncProgressView view;
  // Idle keeps the defaults: empty text and a bar at 0 of 1.
  if (!activo && !snapshot.resumen && !snapshot.sesion_activa) {
    return view;
  }
  // At least 1, so that a total of 0 still leaves the bar a range.
  view.bar_maximum = std::max<std::int64_t>(1, total);
  view.bar_value = std::min(total, recibido);
  // Integer division rounds down: 999 of 1000 gives 99. A total of 0 gives 0 instead of a division
  // by zero.
  const std::int64_t percent = total != 0 ? recibido * 100 / total : 0;
  const std::string received_text = group_thousands(recibido);
  const std::string total_text = group_thousands(total);
  const std::string percent_text = std::to_string(percent);

  if (activo) {
    std::string detail;
    if (snapshot.modo_rapido && snapshot.estimacion) {
      detail = " \u00B7 quedan " + estimated_duration_to_string(*snapshot.estimacion);
    }
    view.text = "Sincronizando: " + received_text + "/" + total_text + " muestras (" + percent_text + " %)" + detail;
    return view;
  }
  if (snapshot.resumen) {
    const std::string result = snapshot.resumen->muestras == 0
                                   ? std::string("sin muestras nuevas")
                                   : group_thousands(snapshot.resumen->muestras) + " muestras recibidas";
    view.text =
        "Sincronización completada \u00B7 " + result + " \u00B7 " + timestamp_to_string(snapshot.resumen->timestamp);
    return view;
  }
  // Only an open session with neither a running download nor a summary gets here.
  view.text =
      "Sincronización pausada: " + received_text + "/" + total_text + " muestras conservadas (" + percent_text + " %)";
  return view;
}

}  // namespace tarnel

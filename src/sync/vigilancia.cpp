/*
 * Turns a snapshot of the sync session into a single watchdog action through ordered checks where
 * the first match wins, changing nothing itself.
 */
#include "sync/vigilancia.h"

#include "foundations/constants.h"

namespace tarnel {

AccionVigilancia decidir_vigilancia(const SituacionVigilancia& s) {
  if (s.instante_solicitud_datos <= 0 || s.ahora - s.instante_solicitud_datos < TIMEOUT_RESPUESTA_DATOS) {
    return AccionVigilancia::ninguna;
  }
  if (!s.hay_conexion || !s.hay_sesion) {
    return AccionVigilancia::ninguna;
  }
  if (s.ptr_dato_solicitado < 0) {
    return AccionVigilancia::liberar_reserva;
  }
  // The repetition was spent in an earlier session that its check-in cut short.
  if (s.modo_solicitud_rapida && !s.rapido_confirmado && s.rapido_sin_respuesta_antes >= MAX_REINTENTOS_SOLICITUD_DATOS) {
    return AccionVigilancia::pasar_a_paginas;
  }
  // With a limit of 1, the first silence (0 repeats) gives repetir and the second (1) falls
  // through.
  if (s.reintentos_solicitud_datos < MAX_REINTENTOS_SOLICITUD_DATOS) {
    return AccionVigilancia::repetir;
  }
  // A page request, or a logger that has answered fast batches, goes on to abandonar.
  if (s.modo_solicitud_rapida && !s.rapido_confirmado) {
    return AccionVigilancia::pasar_a_paginas;
  }
  return AccionVigilancia::abandonar;
}

}  // namespace tarnel

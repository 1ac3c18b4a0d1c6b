#pragma once
// The decision of one sync watchdog step: what silence since the last request
// (or reservation) leads to. The SerialManager carries the decision out.

#include <cstdint>

namespace tarnel {

enum class AccionVigilancia {
  ninguna,          // no wait running, not yet 10 s, or nothing to watch
  liberar_reserva,  // the ACK never came: the session is freed, the receiver stays
  repetir,          // the request is repeated once, as it was
  pasar_a_paginas,  // a logger never seen answering fast batches gets pages from now on
  abandonar,        // still silent after the repetition: the connection restarts
};

struct SituacionVigilancia {
  double instante_solicitud_datos = 0;  // 0 or below: no wait
  double ahora = 0;
  bool hay_conexion = false;
  bool hay_sesion = false;  // a logger holds the session
  std::int64_t ptr_dato_solicitado = -1;
  int reintentos_solicitud_datos = 0;
  bool modo_solicitud_rapida = false;
  bool rapido_confirmado = false;  // the logger has answered a fast request before
  int rapido_sin_respuesta_antes = 0;  // its fast requests unanswered in earlier sessions
};

AccionVigilancia decidir_vigilancia(const SituacionVigilancia& s);

}  // namespace tarnel

/*
 * Writes the texts about acknowledging and escalating numbered excursions. For the excursion
 * itself it relies on the alarm texts: a numbered excursion is converted to the form they take, so
 * it reads as the alarm about it did.
 */
#include "alarms/textos_reconocimiento.h"

#include "alarms/textos_alarma.h"
#include "foundations/hora_con_desfase.h"
#include "foundations/readings.h"

namespace tarnel {

namespace {

// " por {nombre} el {fecha}: {comentario}".
std::string por_quien(const Reconocimiento& r) {
  // The leading space lets callers append this straight to "Reconocida" or "ya está reconocida".
  return " por " + r.nombre + " el " + texto_hora_minuto(r.hora) + ": " + r.comentario;
}

}  // namespace

std::string texto_reconocida(std::int64_t numero, const std::string& nombre, const std::string& comentario) {
  return "Excursión nº " + std::to_string(numero) + " reconocida por " + nombre + ": " + comentario;
}

std::string texto_estado_reconocimiento(const std::optional<Reconocimiento>& reconocimiento) {
  return reconocimiento ? "Reconocida" + por_quien(*reconocimiento) : std::string("Sin reconocer");
}

std::string texto_ya_reconocida(std::int64_t numero, const Reconocimiento& reconocimiento) {
  return "La excursión nº " + std::to_string(numero) + " ya está reconocida" + por_quien(reconocimiento);
}

std::string texto_escalado(std::int64_t minutos, const std::string& texto) {
  return "Sin reconocer desde hace " + std::to_string(minutos) + " min: " + texto;
}

std::string texto_excursion_numerada(const ExcursionNumerada& excursion, const std::string& nombre,
                                     std::int64_t umbral_raw, std::int64_t ahora) {
  const TramoExcursion t = excursion.tramo();
  if (excursion.clase == ClaseExcursion::sensor) {
    // For the sensor class the span's extreme holds the diagnostic code, not a temperature, so it
    // must not reach the temperature texts.
    return texto_error_sensor_registrado(nombre, t.extremo, t.inicio, t.fin, ahora);
  }
  const TipoExcursion tipo = excursion.clase == ClaseExcursion::alta ? TipoExcursion::alta : TipoExcursion::baja;
  // The excursion's own limit comes first, so a later change of the device's limit does not alter
  // the text of an excursion that recorded one.
  const std::int64_t umbral = excursion.umbral.value_or(umbral_raw);
  return texto_excursion(nombre, Excursion{tipo, t.inicio, t.fin, t.extremo, umbral}, umbral, ahora);
}

std::string texto_extremo(const ExcursionNumerada& excursion) {
  const std::int64_t extremo = excursion.tramo().extremo;
  switch (excursion.clase) {
    case ClaseExcursion::alta:
      return "máx " + temperature_to_string(extremo);
    case ClaseExcursion::baja:
      return "mín " + temperature_to_string(extremo);
    case ClaseExcursion::sensor:
      return temperature_sensor_error_to_string(extremo);
  }
  // Reached only by a value outside the three cases. With no default in the switch, a compiler can
  // warn when a new class is left unhandled.
  return {};
}

}  // namespace tarnel

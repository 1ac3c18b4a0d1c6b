/*
 * Builds the Spanish sentences for temperature, battery, sensor and excursion alarms out of values
 * handed in by the caller. The functions keep no state and read no clock: where a duration runs up
 * to the present, the caller passes `ahora`. Shared helpers write the side, the extreme, the local
 * hour and the duration, so a change in one of them shows in several messages at once.
 */
#include "alarms/textos_alarma.h"

#include <algorithm>

#include "foundations/readings.h"
#include "foundations/hora_con_desfase.h"

namespace tarnel {

namespace {

// Inside the hour a daylight-saving change repeats, with its offset.
std::string hora_local(std::int64_t t) { return texto_hora_minuto(t); }

std::string lado(TipoExcursion tipo) { return tipo == TipoExcursion::alta ? "por encima de " : "por debajo de "; }

// The label follows the excursion's type: the highest reading matters for one above the limit, the
// lowest for one below.
std::string extremo(const Excursion& e) {
  return std::string(e.tipo == TipoExcursion::alta ? "máx " : "mín ") + temperature_to_string(e.extremo);
}

}  // namespace

// Whole minutes are taken first and the larger units from them: 5399 s is 89 min, so "1 h 29 min",
// and 90000 s is 1500 min or 25 h, so "1 d 1 h". From one day on the minutes are dropped. A
// negative duration, as from clocks that disagree, reads "0 min".
std::string texto_duracion(std::int64_t segundos) {
  const std::int64_t minutos = segundos > 0 ? segundos / 60 : 0;
  if (minutos < 60) {
    return std::to_string(minutos) + " min";
  }
  const std::int64_t horas = minutos / 60;
  if (horas < 24) {
    return std::to_string(horas) + " h " + std::to_string(minutos % 60) + " min";
  }
  return std::to_string(horas / 24) + " d " + std::to_string(horas % 24) + " h";
}

std::string texto_alarma_temperatura(const std::string& nombre, std::int64_t temperatura_raw) {
  return "Alarma Temperatura en Dispositivo " + nombre + ": " + temperature_to_string(temperatura_raw);
}

std::string texto_bateria_baja(const std::string& nombre, int porcentaje) {
  return "Alarma Bateria Baja en Dispositivo " + nombre + ": " + std::to_string(porcentaje) + "%";
}

// The temperature is the present one, back in range; the duration and the extreme in brackets
// describe the excursion.
std::string texto_normalizada(const std::string& nombre, std::int64_t temperatura_raw, const Excursion& excursion,
                              std::int64_t ahora) {
  return "Temperatura normalizada en Dispositivo " + nombre + ": " + temperature_to_string(temperatura_raw) +
         " (fuera de rango " + texto_duracion(excursion.duracion_s(ahora)) + ", " + extremo(excursion) + ")";
}

std::string texto_excursion(const std::string& nombre, const Excursion& excursion, std::int64_t umbral_raw,
                            std::int64_t ahora) {
  std::string texto = "Excursión en Dispositivo " + nombre + ": " +
                      lado(excursion.tipo) + temperature_to_string(umbral_raw) + " desde " + hora_local(excursion.inicio);
  // An excursion without an end is told as continuing.
  texto += excursion.fin ? " hasta " + hora_local(*excursion.fin) : std::string(" y continúa");
  return texto + " (" + texto_duracion(excursion.duracion_s(ahora)) + ", " + extremo(excursion) + ")";
}

std::string texto_excursion_en_curso(const Excursion& excursion, std::int64_t umbral_raw, std::int64_t ahora) {
  return std::string("Excursión en curso: ") +
         (excursion.tipo == TipoExcursion::alta ? "por encima de " : "por debajo de ") +
         temperature_to_string(umbral_raw) + " desde " + hora_local(excursion.inicio) + " (" +
         texto_duracion(excursion.duracion_s(ahora)) + ", " + extremo(excursion) + ")";
}

std::string texto_mas_excursiones(const std::string& nombre, std::size_t cuantas) {
  return "… y " + std::to_string(cuantas) + " excursiones más en Dispositivo " + nombre;
}

// Without an end the start is written in its place, so the text names two times in either case.
std::string texto_fin_excursion(const std::string& nombre, const Excursion& excursion, std::int64_t umbral_raw) {
  return "Fin de la excursión en Dispositivo " + nombre + ": " + lado(excursion.tipo) +
         temperature_to_string(umbral_raw) + " desde " + hora_local(excursion.inicio) + " hasta " +
         hora_local(excursion.fin.value_or(excursion.inicio)) + " (" + texto_duracion(excursion.duracion_s(0)) + ", " +
         extremo(excursion) + ")";
}

std::string texto_excursiones_plegadas(const std::string& nombre, TipoExcursion tipo, int cuantas,
                                       std::int64_t umbral_raw, std::int64_t segundos, std::int64_t extremo_raw,
                                       std::int64_t segundos_fuera) {
  // One held-back excursion takes the singular; other counts, zero included, take the plural.
  const std::string excursiones = cuantas == 1 ? " excursión " : " excursiones ";
  // Two different times appear here: `segundos` is the span in which the excursions happened,
  // `segundos_fuera` the part of it out of range. Both are cut to whole minutes, 119 s giving 1,
  // and negative values count as 0. Unlike texto_duracion, these stay in minutes however long they
  // are.
  return "Dispositivo " + nombre + ": " + std::to_string(cuantas) + excursiones + lado(tipo) +
         temperature_to_string(umbral_raw) + " en " + std::to_string(std::max<std::int64_t>(0, segundos) / 60) +
         " min (" + (tipo == TipoExcursion::alta ? "máx " : "mín ") + temperature_to_string(extremo_raw) + "; " +
         std::to_string(std::max<std::int64_t>(0, segundos_fuera) / 60) + " min fuera de rango)";
}

// texto_error_sensor_registrado puts its times after this same text, so a change here alters both
// messages.
std::string texto_error_sensor(const std::string& nombre, std::int64_t codigo) {
  return "Error de sensor en Dispositivo " + nombre + ": " + temperature_sensor_error_to_string(codigo);
}

std::string texto_sensor_recuperado(const std::string& nombre, std::int64_t temperatura_raw) {
  return "Sensor recuperado en Dispositivo " + nombre + ": " + temperature_to_string(temperatura_raw);
}

std::string texto_error_sensor_registrado(const std::string& nombre, std::int64_t codigo, std::int64_t inicio,
                                          std::optional<std::int64_t> fin, std::int64_t ahora) {
  std::string texto = texto_error_sensor(nombre, codigo) + " desde " + hora_local(inicio);
  texto += fin ? " hasta " + hora_local(*fin) : std::string(" y continúa");
  // An open run is measured up to `ahora`; if that lies before `inicio`, texto_duracion turns the
  // negative difference into "0 min".
  return texto + " (" + texto_duracion(fin.value_or(ahora) - inicio) + ")";
}

}  // namespace tarnel

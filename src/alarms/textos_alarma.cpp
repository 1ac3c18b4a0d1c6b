#include "alarms/textos_alarma.h"

#include "foundations/readings.h"
#include "foundations/time_texts.h"

namespace tarnel {

namespace {

std::string hora_local(std::int64_t t) { return format_local_time(t, "%d/%m/%Y %H:%M").value_or(""); }

std::string extremo(const Excursion& e) {
  return std::string(e.tipo == TipoExcursion::alta ? "máx " : "mín ") + temperature_to_string(e.extremo);
}

}  // namespace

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

std::string texto_normalizada(const std::string& nombre, std::int64_t temperatura_raw, const Excursion& excursion,
                              std::int64_t ahora) {
  return "Temperatura normalizada en Dispositivo " + nombre + ": " + temperature_to_string(temperatura_raw) +
         " (fuera de rango " + texto_duracion(excursion.duracion_s(ahora)) + ", " + extremo(excursion) + ")";
}

std::string texto_excursion(const std::string& nombre, const Excursion& excursion, std::int64_t umbral_raw,
                            std::int64_t ahora) {
  std::string texto = "Excursión en Dispositivo " + nombre + ": " +
                      (excursion.tipo == TipoExcursion::alta ? "por encima de " : "por debajo de ") +
                      temperature_to_string(umbral_raw) + " desde " + hora_local(excursion.inicio);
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

}  // namespace tarnel

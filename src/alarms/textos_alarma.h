#pragma once
// The texts of temperature, battery, sensor and excursion alarms. Temperatures
// are written as the device panel writes them, times as local "dd/mm/AAAA
// HH:MM" (with the offset inside the hour a daylight-saving change repeats).

#include <cstdint>
#include <optional>
#include <string>

#include "alarms/Excursion.h"

namespace tarnel {

// "{d} d {h} h" from one day on, "{h} h {m} min" from one hour on, else
// "{m} min" (whole units, rounded down).
std::string texto_duracion(std::int64_t segundos);

std::string texto_alarma_temperatura(const std::string& nombre, std::int64_t temperatura_raw);
std::string texto_bateria_baja(const std::string& nombre, int porcentaje);
// "Temperatura normalizada en Dispositivo {nombre}: {t} (fuera de rango {duración}, máx|mín {extremo})".
std::string texto_normalizada(const std::string& nombre, std::int64_t temperatura_raw, const Excursion& excursion,
                              std::int64_t ahora);
// "Excursión en Dispositivo {nombre}: por encima de|por debajo de {umbral} desde {inicio} hasta {fin} | y continúa
// ({duración}, máx|mín {extremo})"; an open one lasts until `ahora`.
std::string texto_excursion(const std::string& nombre, const Excursion& excursion, std::int64_t umbral_raw,
                            std::int64_t ahora);
// "Excursión en curso: por encima de|por debajo de {umbral} desde {inicio} ({duración}, máx|mín {extremo})".
std::string texto_excursion_en_curso(const Excursion& excursion, std::int64_t umbral_raw, std::int64_t ahora);
std::string texto_mas_excursiones(const std::string& nombre, std::size_t cuantas);
// "Fin de la excursión en Dispositivo {nombre}: por encima de|por debajo de {umbral} desde {inicio} hasta {fin}
// ({duración}, máx|mín {extremo})", for an excursion told while it was still open.
std::string texto_fin_excursion(const std::string& nombre, const Excursion& excursion, std::int64_t umbral_raw);
// "Dispositivo {nombre}: {n} excursiones por encima de|por debajo de {umbral} en {m} min (máx|mín {extremo};
// {d} min fuera de rango)": those a repeat interval held back ("1 excursión" for one).
std::string texto_excursiones_plegadas(const std::string& nombre, TipoExcursion tipo, int cuantas,
                                       std::int64_t umbral_raw, std::int64_t segundos, std::int64_t extremo_raw,
                                       std::int64_t segundos_fuera);
// "Error de sensor en Dispositivo {nombre}: Error sensor 0x{código}: {detalle}".
std::string texto_error_sensor(const std::string& nombre, std::int64_t codigo);
// "Sensor recuperado en Dispositivo {nombre}: {t}".
std::string texto_sensor_recuperado(const std::string& nombre, std::int64_t temperatura_raw);
// A run of diagnostic codes found in a downloaded history: the sensor error's
// text, then " desde {inicio} hasta {fin} | y continúa ({duración})".
std::string texto_error_sensor_registrado(const std::string& nombre, std::int64_t codigo, std::int64_t inicio,
                                          std::optional<std::int64_t> fin, std::int64_t ahora);

}  // namespace tarnel

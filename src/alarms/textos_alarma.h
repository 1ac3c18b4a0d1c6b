#pragma once
// The texts of temperature, battery and excursion alarms. Temperatures are
// written as the device panel writes them, times as local "dd/mm/AAAA HH:MM".

#include <cstdint>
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

}  // namespace tarnel

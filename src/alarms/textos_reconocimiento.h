#pragma once
// The texts of acknowledging an excursion and of its escalation. Times as the
// alarm texts write them (local "dd/mm/aaaa HH:MM").

#include <cstdint>
#include <optional>
#include <string>

#include "alarms/ExcursionNumerada.h"

namespace tarnel {

// "Excursión nº {n} reconocida por {nombre}: {comentario}".
std::string texto_reconocida(std::int64_t numero, const std::string& nombre, const std::string& comentario);
// "Sin reconocer" / "Reconocida por {nombre} el {fecha}: {comentario}".
std::string texto_estado_reconocimiento(const std::optional<Reconocimiento>& reconocimiento);
// "La excursión nº {n} ya está reconocida por {nombre} el {fecha}: {comentario}".
std::string texto_ya_reconocida(std::int64_t numero, const Reconocimiento& reconocimiento);
// "Sin reconocer desde hace {m} min: {texto}".
std::string texto_escalado(std::int64_t minutos, const std::string& texto);
// One excursion as an alarm about it reads, for a device named `nombre`;
// `umbral_raw` stands in when the excursion does not know its own.
std::string texto_excursion_numerada(const ExcursionNumerada& excursion, const std::string& nombre,
                                     std::int64_t umbral_raw, std::int64_t ahora);
// "máx 9.4ºC" / "mín 1.2ºC" / "Error sensor 0x7FF0: …".
std::string texto_extremo(const ExcursionNumerada& excursion);

}  // namespace tarnel

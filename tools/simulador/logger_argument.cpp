/*
 * Turns one colon-separated command-line argument into the LoggerOptions of a simulated logger.
 * The text is first cut at each ':'; the three leading pieces are positional and are checked in
 * order, and the rest are options applied left to right over the defaults of LoggerOptions.
 * Numeric fields go through one strict integer reader, and compound values are cut further before
 * reaching it. Bad input ends in std::invalid_argument, so a caller gets either a complete result
 * or none.
 */
#include "logger_argument.h"

#include <charconv>
#include <stdexcept>
#include <vector>

#include "foundations/constants.h"

namespace tarnel::sim {

namespace {

// Empty pieces are kept, so "a::b" gives "a", "", "b" and a trailing separator adds a last empty
// piece; even empty text yields one piece. The views point into the caller's text and must not
// outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) {
      return parts;
    }
    start = end + 1;
  }
}

// Reads a whole signed decimal integer. from_chars stops at the first character it can't use, so
// comparing end with the end of the text is what rejects "12x". A leading '-' is accepted, but a
// leading '+' or space is not; a value beyond 64 bits gets the same message.
std::int64_t number(std::string_view text, std::string_view what) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    throw std::invalid_argument("registrador: " + std::string(what) + " no es un numero: \"" + std::string(text) +
                                "\"");
  }
  return value;
}

// "DESDE+N@T": N records from position DESDE at raw temperature T.
ExcursionSimulada excursion(std::string_view texto) {
  const std::size_t mas = texto.find('+');
  const std::size_t en = texto.find('@');
  // Both marks must be present and in this order, otherwise the length en - mas - 1 below would
  // wrap around. For "100+75@1152", mas is 3 and en is 6, so the middle piece is the 2 characters
  // "75".
  if (mas == std::string_view::npos || en == std::string_view::npos || en < mas) {
    throw std::invalid_argument("registrador: se espera exc=DESDE+N@T en \"" + std::string(texto) + "\"");
  }
  ExcursionSimulada e;
  e.desde = number(texto.substr(0, mas), "exc");
  e.registros = number(texto.substr(mas + 1, en - mas - 1), "exc");
  e.temperatura = number(texto.substr(en + 1), "exc");
  // Only the position and the count are limited; a negative temperature is a valid reading.
  if (e.desde < 0 || e.registros < 0) {
    throw std::invalid_argument("registrador: exc=DESDE+N@T no admite valores negativos en DESDE ni N");
  }
  return e;
}

}  // namespace

LoggerOptions parse_logger_argument(std::string_view texto) {
  const std::vector<std::string_view> parts = split(texto, ':');
  if (parts.size() < 3) {
    throw std::invalid_argument("registrador: se espera TIPO:MAC:REGISTROS en \"" + std::string(texto) + "\"");
  }
  LoggerOptions o;
  if (parts[0] == "temp") {
    o.tipo = LoggerKind::temperatura;
  } else if (parts[0] == "temphum") {
    o.tipo = LoggerKind::temp_hum;
  } else {
    throw std::invalid_argument("registrador: tipo desconocido \"" + std::string(parts[0]) + "\" (temp o temphum)");
  }
  if (parts[1].size() != 12) {
    throw std::invalid_argument("registrador: la MAC debe tener 12 cifras decimales: \"" + std::string(parts[1]) +
                                "\"");
  }
  // Whatever the conversion throws is replaced by std::invalid_argument, the one type the header
  // promises.
  try {
    o.mac = Mac::from_decimal_string(parts[1]);
  } catch (const std::exception&) {
    throw std::invalid_argument("registrador: MAC no valida \"" + std::string(parts[1]) + "\"");
  }
  if (!o.mac.es_decimal_por_pares()) {
    throw std::invalid_argument("registrador: MAC no valida \"" + std::string(parts[1]) + "\"");
  }
  o.registros = number(parts[2], "REGISTROS");
  // number() lets a minus sign through, so the sign is checked here; zero records are allowed.
  if (o.registros < 0) {
    throw std::invalid_argument("registrador: REGISTROS no puede ser negativo");
  }
  for (std::size_t i = 3; i < parts.size(); ++i) {
    const std::string_view opcion = parts[i];
    const std::size_t igual = opcion.find('=');
    // Without '=', igual is npos: clave becomes the whole option and valor stays empty. A bare
    // "bat" therefore reaches number() and fails as not numeric, while "rapido=1" matches no
    // branch and is reported as unknown.
    const std::string_view clave = opcion.substr(0, igual);
    const std::string_view valor = igual == std::string_view::npos ? std::string_view{} : opcion.substr(igual + 1);
    if (opcion == "v1") {
      // v1, v2 and feasycom write the same field, so the last one given wins.
      o.reservado = 0;
    } else if (opcion == "v2") {
      o.reservado = VERSION_PROTOCOLO_V2;
    } else if (opcion == "feasycom") {
      o.reservado = MARCA_CONFIG_FEASYCOM;
    } else if (opcion == "rapido") {
      o.rapido = true;
    } else if (opcion == "sin-arranque") {
      o.registro_arranque = false;
    } else if (clave == "bat") {
      o.lectura_bat = number(valor, "bat");
    } else if (clave == "alta") {
      o.umbral_alarma_temp_alta = number(valor, "alta");
    } else if (clave == "baja") {
      o.umbral_alarma_temp_baja = number(valor, "baja");
    } else if (clave == "pagina") {
      o.registros_por_pagina = static_cast<int>(number(valor, "pagina"));
    } else if (clave == "marca") {
      // Repeats accumulate in the order given, unlike single-value options, where a later one
      // overwrites.
      o.marcas_periodo.push_back(number(valor, "marca"));
    } else if (clave == "exc") {
      o.excursiones.push_back(excursion(valor));
    } else if (clave == "vivo") {
      // An empty item, as in "1152,,947" or "vivo=", is kept by split() and then refused by
      // number().
      for (const std::string_view t : split(valor, ',')) {
        o.temperaturas_en_vivo.push_back(number(t, "vivo"));
      }
    } else if (clave == "base") {
      o.temperatura_base = number(valor, "base");
    } else if (clave == "actual") {
      o.temperatura_actual = number(valor, "actual");
    } else if (clave == "inicio") {
      o.primer_instante = number(valor, "inicio");
    } else if (clave == "intervalo") {
      o.intervalo_segundos = static_cast<int>(number(valor, "intervalo"));
      if (o.intervalo_segundos <= 0) {
        throw std::invalid_argument("registrador: el intervalo debe ser positivo");
      }
    } else {
      // An empty option also ends here, so a trailing ':' in the argument is an error.
      throw std::invalid_argument("registrador: opcion desconocida \"" + std::string(opcion) + "\"");
    }
  }
  return o;
}

// The option list is written by hand, so a branch added to the parser must be added here too. In
// the second example, alta=1024 is 8 ºC (1024/128) and the excursion covers positions 100 to 174
// at 9 ºC (1152/128), above that threshold.
std::string logger_argument_help() {
  return "TIPO:MAC:REGISTROS[:OPCION]...  TIPO temp o temphum; MAC de 12 cifras decimales; REGISTROS en su flash. "
         "Opciones: v1 (por defecto), v2, feasycom, rapido, bat=N (lectura 170..210), alta=N y baja=N "
         "(umbrales en 1/128 ºC), pagina=N (registros por pagina), marca=P (marca de nuevo periodo en la "
         "posicion P, repetible), sin-arranque, exc=DESDE+N@T (N registros desde la posicion DESDE a la "
         "temperatura T en 1/128 ºC, o un codigo de diagnostico 32752..32767; repetible), base=T (la temperatura mas "
         "baja de los registros generados, que recorren 4 ºC desde ella), actual=T (la temperatura "
         "en vivo), vivo=T1,T2,... (la temperatura en vivo de cada anuncio siguiente; la ultima se mantiene), "
         "inicio=S (hora Unix del registro 0), intervalo=S (segundos entre registros). Ejemplo: "
         "temphum:250317000002:1500:v2:rapido:bat=175; temp:250317000001:300:alta=1024:exc=100+75@1152:vivo=1152,947";
}

}  // namespace tarnel::sim

/*
 * Turns one colon-separated text into a filled LoggerOptions, or throws std::invalid_argument at
 * the first part it rejects. The text is cut into views first; the three leading parts are
 * mandatory and read by position, and the rest are options applied from left to right. Numeric
 * fields go through one strict integer reader, so a malformed number fails the same way wherever
 * it stands. The views point into the caller's text, which must outlive the parse.
 */
#include "logger_argument.h"

#include <charconv>
#include <stdexcept>
#include <vector>

#include "foundations/constants.h"

namespace tarnel::sim {

namespace {

// Empty pieces are kept, so the result has one more element than there are separators: "a::b"
// gives "a", "" and "b", and an empty text gives one empty piece. A trailing colon after REGISTROS
// therefore yields an empty option, which the parser rejects as unknown.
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

std::int64_t number(std::string_view text, std::string_view what) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it can't use without reporting an error, so "15x" is
  // caught only by comparing end with the end of the text. A leading space or plus sign and a
  // value beyond 64 bits are refused too.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    throw std::invalid_argument("registrador: " + std::string(what) + " no es un numero: \"" + std::string(text) +
                                "\"");
  }
  return value;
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
  try {
    // Whatever the conversion throws is replaced by this parser's own message, so the caller sees
    // the offending text.
    o.mac = Mac::from_decimal_string(parts[1]);
  } catch (const std::exception&) {
    throw std::invalid_argument("registrador: MAC no valida \"" + std::string(parts[1]) + "\"");
  }
  if (!o.mac.es_decimal_por_pares()) {
    throw std::invalid_argument("registrador: MAC no valida \"" + std::string(parts[1]) + "\"");
  }
  o.registros = number(parts[2], "REGISTROS");
  // The number reader accepts a minus sign, so the sign has to be checked here.
  if (o.registros < 0) {
    throw std::invalid_argument("registrador: REGISTROS no puede ser negativo");
  }
  for (std::size_t i = 3; i < parts.size(); ++i) {
    const std::string_view opcion = parts[i];
    const std::size_t igual = opcion.find('=');
    const std::string_view clave = opcion.substr(0, igual);
    // An option without "=" gets an empty value, so a bare "bat" matches its key but then fails in
    // number().
    const std::string_view valor = igual == std::string_view::npos ? std::string_view{} : opcion.substr(igual + 1);
    // v1, v2 and feasycom write the same field, so the last one given wins.
    if (opcion == "v1") {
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
      // Thresholds are stored raw: alta=1024 means 8 °C, and baja=-256 means -2 °C.
      o.umbral_alarma_temp_alta = number(valor, "alta");
    } else if (clave == "baja") {
      o.umbral_alarma_temp_baja = number(valor, "baja");
    } else if (clave == "pagina") {
      o.registros_por_pagina = static_cast<int>(number(valor, "pagina"));
    } else if (clave == "marca") {
      // Unlike the other options, a repeated marca adds to a list instead of replacing the earlier
      // value.
      o.marcas_periodo.push_back(number(valor, "marca"));
    } else {
      throw std::invalid_argument("registrador: opcion desconocida \"" + std::string(opcion) + "\"");
    }
  }
  return o;
}

std::string logger_argument_help() {
  return "TIPO:MAC:REGISTROS[:OPCION]...  TIPO temp o temphum; MAC de 12 cifras decimales; REGISTROS en su flash. "
         "Opciones: v1 (por defecto), v2, feasycom, rapido, bat=N (lectura 170..210), alta=N y baja=N "
         "(umbrales en 1/128 ºC), pagina=N (registros por pagina), marca=P (marca de nuevo periodo en la "
         "posicion P, repetible), sin-arranque. Ejemplo: temphum:250317000002:1500:v2:rapido:bat=175";
}

}  // namespace tarnel::sim

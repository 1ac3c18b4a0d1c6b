/*
 * Builds the JSON payloads published to an MQTT broker, with some of the ids and topic names that
 * go with them. Each payload builder writes through its own local buffer and returns a copy, so
 * calls share no state; a key must be followed by exactly one value. Optional numbers and times go
 * through helpers that write null and so keep the key. Times become local ISO 8601 text, singly or
 * through a cache that lives for one batch of samples. The discovery configs repeat keys, ids and
 * topics produced elsewhere here, so these must change together.
 */
#include "publish/cargas_mqtt.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundations/readings.h"
#include "foundations/time_texts.h"
#include "model/silencio.h"
#include "storage/json_text.h"

namespace tarnel {

namespace {

using Escritor = rapidjson::Writer<rapidjson::StringBuffer>;

// The length is passed along, so a zero byte inside a name does not end it early; the writer
// escapes it, and the finished buffer can be read as a C string.
void texto(Escritor& w, const std::string& valor) {
  w.String(valor.data(), static_cast<rapidjson::SizeType>(valor.size()));
}

// With its default flags rapidjson's writer refuses NaN and infinity, which would leave the key
// without a value; null keeps the JSON valid.
void numero_o_nulo(Escritor& w, const std::optional<double>& valor) {
  if (valor && std::isfinite(*valor)) {
    w.Double(*valor);
  } else {
    w.Null();
  }
}

constexpr std::int64_t SEGUNDOS_HORA = 3600;
constexpr std::int64_t SEGUNDOS_DIA = 86400;

// C++ division rounds towards zero, which would put times before 1970 in the wrong hour or day. -1
// / 3600 is 0 in C++ but -1 here, the hour that starts at -3600.
std::int64_t dividir_hacia_abajo(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Seconds east of UTC at `t`, from the local broken-down time.
std::optional<std::int64_t> desfase_en(std::int64_t t) {
  const auto tm = local_time(t);
  if (!tm) {
    return std::nullopt;
  }
  const std::chrono::year_month_day fecha{std::chrono::year{tm->tm_year + 1900},
                                          std::chrono::month{static_cast<unsigned>(tm->tm_mon + 1)},
                                          std::chrono::day{static_cast<unsigned>(tm->tm_mday)}};
  const std::int64_t dias = std::chrono::sys_days{fecha}.time_since_epoch().count();
  const std::int64_t hora = tm->tm_hour;
  const std::int64_t minuto = tm->tm_min;
  // The local fields are read as if they were UTC, and what they differ from `t` is the offset:
  // for t = 0 one hour east the clock shows 01:00:00, so 0 + 3600 - 0 = 3600.
  return dias * SEGUNDOS_DIA + hora * SEGUNDOS_HORA + minuto * 60 + tm->tm_sec - t;
}

// The text of `t` at a whole-minute offset, or nothing outside years 1–9999.
std::optional<std::string> escribir_iso(std::int64_t t, std::int64_t desfase) {
  // Shifted first, so that the UTC calendar yields the local date. Rounding down keeps `segundos`
  // within 0–86399: t = -1 at offset 0 gives day -1 and 86399, that is 1969-12-31T23:59:59+00:00.
  const std::int64_t local = t + desfase;
  const std::int64_t dias = dividir_hacia_abajo(local, SEGUNDOS_DIA);
  const std::int64_t segundos = local - dias * SEGUNDOS_DIA;
  const std::chrono::year_month_day fecha{std::chrono::sys_days{std::chrono::days{dias}}};
  const int anio = static_cast<int>(fecha.year());
  if (anio < 1 || anio > 9999) {
    return std::nullopt;
  }
  // The sign is written apart, so the digits come from the magnitude: -12600 gives 210 minutes and
  // "-03:30". Odd seconds would be lost, so the caller passes only multiples of 60.
  const std::int64_t minutos_desfase = (desfase < 0 ? -desfase : desfase) / 60;
  std::array<char, 32> texto{};
  const int n = std::snprintf(texto.data(), texto.size(), "%04d-%02u-%02uT%02d:%02d:%02d%c%02d:%02d", anio,
                              static_cast<unsigned>(fecha.month()), static_cast<unsigned>(fecha.day()),
                              static_cast<int>(segundos / SEGUNDOS_HORA), static_cast<int>(segundos / 60 % 60),
                              static_cast<int>(segundos % 60), desfase < 0 ? '-' : '+',
                              static_cast<int>(minutos_desfase / 60), static_cast<int>(minutos_desfase % 60));
  return std::string(texto.data(), static_cast<std::size_t>(n));
}

// `horas` comes by reference so that the hour a HorasIsoLocales remembers survives to the next
// sample. Null stands both for no time and for one that cannot be converted.
template <typename Horas>
void hora_o_nulo(Escritor& w, std::optional<std::int64_t> unix_seconds, Horas& horas) {
  const auto iso = unix_seconds ? horas(*unix_seconds) : std::nullopt;
  if (iso) {
    texto(w, *iso);
  } else {
    w.Null();
  }
}

void hora_o_nulo(Escritor& w, std::optional<std::int64_t> unix_seconds) {
  hora_o_nulo(w, unix_seconds, hora_iso_local);
}

// A name as Home Assistant takes it in an identifier: letters, digits, '_' and '-'.
std::string id_ha(const std::string& nombre) {
  std::string id;
  id.reserve(nombre.size());
  // Goes byte by byte, so each byte of a non-ASCII letter becomes its own '_': "salón 1" gives
  // "sal__n_1".
  for (const char c : nombre) {
    const bool valida = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    id.push_back(valida ? c : '_');
  }
  return id;
}

// Who publishes the config, as Home Assistant's discovery names it.
void origen_ha(Escritor& w, const OrigenMqtt& origen) {
  w.Key("origin");
  w.StartObject();
  w.Key("name");
  w.String("Tarnel");
  w.Key("sw_version");
  texto(w, origen.version);
  w.EndObject();
}

}  // namespace

std::optional<std::string> HorasIsoLocales::operator()(std::int64_t unix_seconds) {
  // Whole UTC hours: 7265 belongs to the block from 7200 to 10799.
  const std::int64_t hora = dividir_hacia_abajo(unix_seconds, SEGUNDOS_HORA) * SEGUNDOS_HORA;
  if (hora_ != hora) {
    hora_ = hora;
    // The first and last second must agree for the offset to hold all hour. A change exactly on a
    // UTC hour falls between two blocks; one at half past leaves `desfase_` empty, and the samples
    // of that hour are converted one by one.
    const auto al_principio = desfase_en(hora);
    const auto al_final = desfase_en(hora + SEGUNDOS_HORA - 1);
    // Cleared before the test, or an hour that fails it would be written with the offset of the
    // hour before.
    desfase_.reset();
    if (al_principio && al_principio == al_final && *al_principio % 60 == 0) {
      desfase_ = al_principio;
    }
  }
  if (desfase_) {
    if (auto iso = escribir_iso(unix_seconds, *desfase_)) {
      return iso;
    }
  }
  return hora_iso_local(unix_seconds);
}

std::optional<std::string> hora_iso_local(std::int64_t unix_seconds) {
  auto iso = format_local_time(unix_seconds, "%Y-%m-%dT%H:%M:%S%z");
  // strftime's "+0100" becomes ISO 8601's extended "+01:00".
  if (iso && iso->size() >= 5) {
    iso->insert(iso->size() - 2, 1, ':');
  }
  return iso;
}

// The templates in carga_configuracion_ha read "temperatura", "humedad" and "bateria" from this
// object; renaming a key here leaves its Home Assistant sensor without a value.
std::string carga_estado(const EstadoPublicable& e, const OrigenMqtt& origen) {
  rapidjson::StringBuffer buffer;
  Escritor w(buffer);
  w.StartObject();
  w.Key("nombre");
  texto(w, e.nombre);
  w.Key("tipo");
  w.String(e.temp_hum ? "Temp-Hum" : "Temperatura");
  w.Key("temperatura");
  numero_o_nulo(w, e.temperatura);
  w.Key("humedad");
  numero_o_nulo(w, e.temp_hum ? e.humedad : std::nullopt);
  w.Key("bateria");
  w.Int(e.bateria);
  w.Key("umbral_alta");
  w.Double(e.umbral_alta);
  w.Key("umbral_baja");
  w.Double(e.umbral_baja);
  w.Key("ultima_sincro");
  hora_o_nulo(w, e.ultima_sincro);
  w.Key("historial_completo");
  w.Bool(e.historial_completo);
  w.Key("instancia");
  texto(w, origen.instancia);
  w.EndObject();
  return buffer.GetString();
}

std::string carga_muestras(const Mac& mac, const OrigenMqtt& origen,
                           const std::vector<std::pair<std::int64_t, DatoT>>& muestras) {
  rapidjson::StringBuffer buffer;
  Escritor w(buffer);
  w.StartObject();
  w.Key("mac");
  texto(w, mac.to_decimal_string());
  w.Key("instancia");
  texto(w, origen.instancia);
  w.Key("muestras");
  w.StartArray();
  // One converter for the whole batch: sixty samples in one UTC hour cost two offset lookups while
  // the offset holds. Samples out of order would get the same texts, at the price of more lookups.
  HorasIsoLocales horas;
  for (const auto& [posicion, d] : muestras) {
    w.StartObject();
    w.Key("posicion");
    w.Int64(posicion);
    const std::int64_t ts = d.get_timestamp_efectivo();
    w.Key("ts");
    // Zero or less counts as no known time: `ts` and `hora` are both null, and `posicion` still
    // places the sample.
    if (ts > 0) {
      w.Int64(ts);
    } else {
      w.Null();
    }
    w.Key("hora");
    hora_o_nulo(w, ts > 0 ? std::optional(ts) : std::nullopt, horas);
    // For a sensor error the degrees become null, while the raw number is still sent and
    // `error_sensor` is added for these samples only.
    const bool error_sensor = temperature_is_sensor_error(d.temperatura);
    w.Key("temperatura");
    numero_o_nulo(w, error_sensor ? std::nullopt : std::optional(temperature_to_precise_float(d.temperatura)));
    w.Key("humedad");
    numero_o_nulo(w, d.tiene_humedad() ? std::optional(humedad_to_float(d.humedad)) : std::nullopt);
    w.Key("temperatura_raw");
    w.Int(d.temperatura);
    w.Key("humedad_raw");
    w.Int(d.humedad);
    w.Key("real");
    w.Bool(d.timestamp_real);
    w.Key("marca");
    w.Bool(d.es_marca());
    if (error_sensor) {
      w.Key("error_sensor");
      texto(w, temperature_sensor_error_to_string(d.temperatura));
    }
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return buffer.GetString();
}

std::string carga_alarma(const Aviso& aviso) {
  rapidjson::StringBuffer buffer;
  Escritor w(buffer);
  w.StartObject();
  w.Key("tipo");
  const auto tipo = nombre_tipo_aviso(aviso.tipo);
  w.String(tipo.data(), static_cast<rapidjson::SizeType>(tipo.size()));
  w.Key("texto");
  texto(w, aviso.texto);
  w.Key("hora");
  hora_o_nulo(w, aviso.hora);
  w.EndObject();
  return buffer.GetString();
}

std::string carga_cadena(const std::string& cabeza, const std::string& dispositivos, std::int64_t sello,
                         std::int64_t hora, bool firmado) {
  rapidjson::StringBuffer buffer;
  Escritor w(buffer);
  w.StartObject();
  w.Key("cabeza");
  texto(w, cabeza);
  w.Key("dispositivos");
  texto(w, dispositivos);
  w.Key("sello");
  w.Int64(sello);
  w.Key("hora");
  // The number becomes an optional that is always set, so unlike in carga_muestras a 0 is
  // converted as a time.
  hora_o_nulo(w, hora);
  w.Key("firmado");
  w.Bool(firmado);
  w.EndObject();
  return buffer.GetString();
}

std::string carga_configuracion_ha(const EstadoPublicable& e, const char* sensor, const TemasMqtt& temas,
                                   const OrigenMqtt& origen) {
  // `sensor` must be one of SENSORES_HOME_ASSISTANT: any text other than "temperatura" and
  // "humedad" is described as a battery.
  const bool es_humedad = std::strcmp(sensor, "humedad") == 0;
  if (es_humedad && !e.temp_hum) {
    return "";
  }
  const bool es_temperatura = std::strcmp(sensor, "temperatura") == 0;
  const bool es_bateria = !es_temperatura && !es_humedad;
  const std::string mac = e.mac.to_decimal_string();
  rapidjson::StringBuffer buffer;
  Escritor w(buffer);
  w.StartObject();
  w.Key("name");
  w.String(es_temperatura ? "Temperatura" : es_humedad ? "Humedad" : "Batería");
  w.Key("unique_id");
  texto(w, temas.base_ids() + "_" + mac + "_" + sensor);
  w.Key("device_class");
  w.String(es_temperatura ? "temperature" : es_humedad ? "humidity" : "battery");
  w.Key("unit_of_measurement");
  w.String(es_temperatura ? "°C" : "%");
  w.Key("state_class");
  w.String("measurement");
  if (es_bateria) {
    w.Key("entity_category");
    w.String("diagnostic");
  }
  w.Key("state_topic");
  texto(w, temas.estado(e.mac));
  w.Key("value_template");
  texto(w, std::string("{{ value_json.") + sensor + " }}");
  // Two separate things make the entity unavailable: no new value for `expira_s` seconds, or
  // "offline" on the installation's availability topic.
  w.Key("expire_after");
  w.Int64(e.expira_s);
  w.Key("availability_topic");
  texto(w, temas.disponible());
  w.Key("payload_available");
  w.String("online");
  w.Key("payload_not_available");
  w.String("offline");
  w.Key("device");
  w.StartObject();
  w.Key("identifiers");
  w.StartArray();
  texto(w, "tarnel_" + mac);
  w.EndArray();
  w.Key("name");
  texto(w, e.nombre);
  w.Key("model");
  w.String(e.temp_hum ? "Temp-Hum" : "Temperatura");
  w.Key("manufacturer");
  w.String("Tarnel");
  w.Key("serial_number");
  texto(w, mac);
  w.Key("via_device");
  // Must equal the identifier in carga_configuracion_equipo for Home Assistant to link the logger
  // to the PC; both take the instance name as it is, without id_ha.
  texto(w, "tarnel_" + origen.instancia);
  w.EndObject();
  origen_ha(w, origen);
  w.EndObject();
  return buffer.GetString();
}

std::string carga_configuracion_equipo(const TemasMqtt& temas, const OrigenMqtt& origen) {
  rapidjson::StringBuffer buffer;
  Escritor w(buffer);
  w.StartObject();
  w.Key("name");
  w.String("Conexión");
  w.Key("unique_id");
  texto(w, temas.base_ids() + "_" + id_ha(origen.instancia) + "_conexion");
  w.Key("device_class");
  w.String("connectivity");
  w.Key("entity_category");
  w.String("diagnostic");
  w.Key("state_topic");
  // The availability topic serves as the state, and no `availability_topic` is given: with one,
  // "offline" would make the sensor unavailable instead of showing it as disconnected.
  texto(w, temas.disponible());
  w.Key("payload_on");
  w.String("online");
  w.Key("payload_off");
  w.String("offline");
  w.Key("device");
  w.StartObject();
  w.Key("identifiers");
  w.StartArray();
  texto(w, "tarnel_" + origen.instancia);
  w.EndArray();
  w.Key("name");
  texto(w, "Tarnel " + origen.instancia);
  w.Key("model");
  w.String("Tarnel");
  w.Key("manufacturer");
  w.String("Tarnel");
  w.Key("sw_version");
  texto(w, origen.version);
  w.EndObject();
  origen_ha(w, origen);
  w.EndObject();
  return buffer.GetString();
}

std::optional<std::string> disponibilidad_de_configuracion(std::string_view carga) {
  rapidjson::Document d;
  d.Parse(carga.data(), carga.size());
  // An empty payload is a parse error and also ends here; the object check must come before
  // members are looked up.
  if (d.HasParseError() || !d.IsObject()) {
    return std::nullopt;
  }
  // "avty_t" is Home Assistant's short form of the same key; the long one wins when both are
  // present.
  for (const char* clave : {"availability_topic", "avty_t"}) {
    if (auto disponibilidad = texto_miembro_json(d, clave)) {
      return disponibilidad;
    }
  }
  return std::nullopt;
}

std::int64_t expiracion_ha(std::optional<std::int64_t> intervalo_checkin_s) {
  constexpr std::int64_t SIN_INTERVALO_S = std::int64_t{3} * 60 * 60;
  if (!intervalo_checkin_s || *intervalo_checkin_s <= 0) {
    return SIN_INTERVALO_S;
  }
  return limite_silencio(*intervalo_checkin_s);
}

// id_ha also replaces a '/' in the prefix, which would add a level to the discovery topics:
// "casa/frio" gives "tarnel_casa_frio".
std::string TemasMqtt::base_ids() const { return prefijo == "tarnel" ? std::string("tarnel") : "tarnel_" + id_ha(prefijo); }

std::string TemasMqtt::configuracion_equipo() const {
  return descubrimiento + "/binary_sensor/" + base_ids() + "_" + id_ha(instancia) + "_conexion/config";
}

std::string TemasMqtt::instancia_de(const std::string& tema) {
  constexpr std::string_view FINAL = "/disponible";
  if (!std::string_view(tema).ends_with(FINAL)) {
    return tema;
  }
  // "casa/frio/pc1/disponible" becomes "casa/frio/pc1" and then "pc1": the prefix may have several
  // levels, the instance name only one.
  const std::string sin_final = tema.substr(0, tema.size() - FINAL.size());
  const auto barra = sin_final.rfind('/');
  return barra == std::string::npos ? sin_final : sin_final.substr(barra + 1);
}

}  // namespace tarnel

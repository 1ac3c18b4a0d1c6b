#pragma once
// The stored object forms written as RapidJSON SAX events. One definition of
// every key and its order serves both the DOM dictionaries (a Document is a
// handler) and the streaming writers of the database column and the JSON map,
// so a million-sample export never builds a DOM.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <rapidjson/rapidjson.h>

#include "model/Configuracion.h"
#include "model/DatoT.h"
#include "model/Dispositivo.h"

namespace tarnel::record_sax {

// Keys are literals, so handlers may keep pointers to them (copy = false).
template <typename Handler, std::size_t N>
void clave(Handler& h, const char (&nombre)[N]) {
  h.Key(nombre, static_cast<rapidjson::SizeType>(N - 1), false);
}

template <typename Handler>
void texto(Handler& h, const std::string& valor) {
  h.String(valor.data(), static_cast<rapidjson::SizeType>(valor.size()), true);
}

template <typename Handler>
void entero_o_nulo(Handler& h, const std::optional<std::int64_t>& valor) {
  if (valor) {
    h.Int64(*valor);
  } else {
    h.Null();
  }
}

inline constexpr rapidjson::SizeType kClavesConfiguracion = 16;
inline constexpr rapidjson::SizeType kClavesDato = 9;
inline constexpr rapidjson::SizeType kClavesMetadatos = 9;

template <typename Handler>
void configuracion(Handler& h, const Configuracion& c) {
  h.StartObject();
  clave(h, "reservado");
  h.Int64(c.reservado);
  clave(h, "mac");
  texto(h, c.mac.to_decimal_string());
  clave(h, "tipo_dispositivo");
  h.Int64(c.tipo_dispositivo);
  clave(h, "calibracion");
  h.Int64(c.calibracion);
  clave(h, "tiempo_entre_muestras");
  h.Int64(c.tiempo_entre_muestras);
  clave(h, "muestras_sincronizar");
  h.Int64(c.muestras_sincronizar);
  clave(h, "muestras_ignorar");
  h.Int64(c.muestras_ignorar);
  clave(h, "puntero_flash_ext_dato");
  h.Int64(c.puntero_flash_ext_dato);
  clave(h, "puntero_flash_ext_metadato");
  h.Int64(c.puntero_flash_ext_metadato);
  clave(h, "lectura_bat");
  h.Int64(c.lectura_bat);
  clave(h, "umbral_bat_baja");
  h.Int64(c.umbral_bat_baja);
  clave(h, "umbral_bat_minima");
  h.Int64(c.umbral_bat_minima);
  clave(h, "umbral_alarma_temp_alta");
  h.Int64(c.umbral_alarma_temp_alta);
  clave(h, "umbral_alarma_temp_baja");
  h.Int64(c.umbral_alarma_temp_baja);
  clave(h, "nombre");
  if (c.nombre) {
    texto(h, *c.nombre);
  } else {
    h.Null();
  }
  clave(h, "hay_modificacion_flag");
  h.Bool(c.hay_modificacion_flag);
  h.EndObject(kClavesConfiguracion);
}

template <typename Handler>
void dato(Handler& h, const DatoT& d) {
  h.StartObject();
  clave(h, "temperatura");
  h.Int64(d.temperatura);
  clave(h, "timestamp_raw");
  h.Int64(d.timestamp);
  clave(h, "timestamp_real");
  h.Bool(d.timestamp_real);
  clave(h, "timestamp_calculado");
  entero_o_nulo(h, d.timestamp_calculado);
  clave(h, "temperatura_float");
  h.Double(d.temperatura_float);
  clave(h, "humedad");
  h.Int64(d.humedad);
  clave(h, "humedad_float");
  h.Double(d.humedad_float);  // NaN is written as the bare token
  clave(h, "tiene_humedad_flag");
  h.Bool(d.tiene_humedad_flag);
  clave(h, "timestamp_marca_nuevo_periodo");
  h.Bool(d.timestamp_marca_nuevo_periodo);
  h.EndObject(kClavesDato);
}

// The nine metadata members, without the braces around them.
template <typename Handler>
void miembros_metadatos(Handler& h, const Dispositivo& d) {
  clave(h, "configuracion");
  configuracion(h, d.configuracion);
  clave(h, "estado");
  texto(h, d.estado);
  clave(h, "ultima_sincro");
  texto(h, d.ultima_sincro);
  clave(h, "ultima_temp");
  texto(h, d.ultima_temp);
  clave(h, "ultima_humedad");
  texto(h, d.ultima_humedad);
  clave(h, "ultima_lectura_confirmada");
  h.Bool(d.ultima_lectura_confirmada);
  clave(h, "hay_que_borrar_flash");
  h.Bool(d.hay_que_borrar_flash);
  clave(h, "aviso_inactividad_sync_enviado");
  h.Bool(d.aviso_inactividad_sync_enviado);
  clave(h, "orden_alta");
  entero_o_nulo(h, d.orden_alta);
}

template <typename Handler>
void metadatos(Handler& h, const Dispositivo& d) {
  h.StartObject();
  miembros_metadatos(h, d);
  h.EndObject(kClavesMetadatos);
}

// The whole device: metadata, then every sample as [position, sample], ascending.
template <typename Handler>
void dispositivo(Handler& h, const Dispositivo& d) {
  h.StartObject();
  miembros_metadatos(h, d);
  clave(h, "datos_tree");
  h.StartArray();
  d.datos_tree.tree().for_each([&h](std::int64_t posicion, const DatoT& muestra) {
    h.StartArray();
    h.Int64(posicion);
    dato(h, muestra);
    h.EndArray(2);
    return true;
  });
  h.EndArray(static_cast<rapidjson::SizeType>(d.datos_tree.size()));
  h.EndObject(kClavesMetadatos + 1);
}

}  // namespace tarnel::record_sax

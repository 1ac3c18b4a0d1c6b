/*
 * Converts configurations, samples and devices to RapidJSON documents and back. Writing replays
 * the record_sax events into a document, so the field layout comes from there; reading goes member
 * by member through small typed helpers. Those give an absent member a default or no value, but
 * throw std::runtime_error naming the key when a value has the wrong type, so one bad value
 * rejects the whole record. Reading a device nests the others: its configuration first, then its
 * own fields, then the samples in "datos_tree".
 */
#include "storage/record_dictionaries.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundations/constants.h"
#include "foundations/readings.h"
#include "storage/json_text.h"
#include "storage/record_sax.h"

namespace tarnel {

namespace {

using rapidjson::Value;

// Populate lets the document itself receive the events and then keeps the value they built. emitir
// therefore has to emit exactly one complete value, and the generator returns true, without which
// Populate would leave the document null.
template <typename Emisor>
rapidjson::Document documento_de(Emisor&& emitir) {
  rapidjson::Document documento;
  auto generador = [&emitir](rapidjson::Document& handler) {
    emitir(handler);
    return true;
  };
  documento.Populate(generador);
  return documento;
}

// Being noreturn, it lets helpers such as booleano end on this call without a return value.
[[noreturn]] void valor_no_valido(std::string_view clave, std::string_view esperado) {
  throw std::runtime_error("Valor no valido para \"" + std::string(clave) + "\": se esperaba " +
                           std::string(esperado));
}

void exigir_objeto(const Value& valor, std::string_view que) {
  if (!valor.IsObject()) {
    throw std::runtime_error("Valor no valido: se esperaba un objeto de " + std::string(que));
  }
}

// A JSON integer, or a number with no fraction (as earlier writers may have left).
std::optional<std::int64_t> como_entero(const Value& v) {
  if (v.IsInt64()) {
    return v.GetInt64();
  }
  if (v.IsDouble()) {
    const double d = v.GetDouble();
    constexpr double limite = 9223372036854775808.0;  // 2^63
    // The upper bound is exclusive because 2^63 is one above the largest int64, and casting an
    // out-of-range double is undefined. So 21.0 gives 21, while 21.5, NaN and
    // 9223372036854775808.0 give no value.
    if (std::isfinite(d) && d == std::trunc(d) && d >= -limite && d < limite) {
      return static_cast<std::int64_t>(d);
    }
  }
  return std::nullopt;
}

// Only an absent member takes the default; an explicit null is no integer and throws.
std::int64_t entero(const Value& objeto, const char* clave, std::int64_t por_defecto) {
  const Value* v = miembro_json(objeto, clave);
  if (v == nullptr) {
    return por_defecto;
  }
  const auto valor = como_entero(*v);
  if (!valor) {
    valor_no_valido(clave, "un entero");
  }
  return *valor;
}

std::int32_t entero_32(const Value& objeto, const char* clave, std::int32_t por_defecto) {
  const auto valor = entero(objeto, clave, por_defecto);
  // Checked while still 64 bits wide, so 2147483648 is rejected instead of wrapping to a negative
  // number.
  if (valor < std::numeric_limits<std::int32_t>::min() || valor > std::numeric_limits<std::int32_t>::max()) {
    valor_no_valido(clave, "un entero de 32 bits");
  }
  return static_cast<std::int32_t>(valor);
}

// Here null counts as absent, unlike in entero; other non-integers still throw.
std::optional<std::int64_t> entero_o_nulo(const Value& objeto, const char* clave) {
  const Value* v = miembro_json(objeto, clave);
  if (v == nullptr || v->IsNull()) {
    return std::nullopt;
  }
  const auto valor = como_entero(*v);
  if (!valor) {
    valor_no_valido(clave, "un entero o null");
  }
  return valor;
}

// Integers are accepted as well, and so is the bare NaN that parse_json lets through; null is not.
double numero(const Value& objeto, const char* clave, double por_defecto) {
  const Value* v = miembro_json(objeto, clave);
  if (v == nullptr) {
    return por_defecto;
  }
  if (!v->IsNumber()) {
    valor_no_valido(clave, "un numero");
  }
  return v->GetDouble();
}

bool booleano(const Value& objeto, const char* clave, bool por_defecto) {
  const Value* v = miembro_json(objeto, clave);
  if (v == nullptr) {
    return por_defecto;
  }
  if (v->IsBool()) {
    return v->GetBool();
  }
  // Files written by hand and by other tools keep truth values as 0 and 1.
  if (v->IsInt64() && (v->GetInt64() == 0 || v->GetInt64() == 1)) {
    return v->GetInt64() == 1;
  }
  // Reached by 2, by "true" as text and also by 1.0, which RapidJSON stores as a double and not as
  // an integer.
  valor_no_valido(clave, "true, false, 0 o 1");
}

// An absent text reads as empty, but null throws; texto_o_nulo returns no value for both, which
// keeps them apart from an empty text.
std::string texto(const Value& objeto, const char* clave) {
  const Value* v = miembro_json(objeto, clave);
  if (v == nullptr) {
    return {};
  }
  if (!v->IsString()) {
    valor_no_valido(clave, "un texto");
  }
  return {v->GetString(), v->GetStringLength()};
}

std::optional<std::string> texto_o_nulo(const Value& objeto, const char* clave) {
  const Value* v = miembro_json(objeto, clave);
  if (v == nullptr || v->IsNull()) {
    return std::nullopt;
  }
  if (!v->IsString()) {
    valor_no_valido(clave, "un texto o null");
  }
  return std::string(v->GetString(), v->GetStringLength());
}

Mac mac_de(const Value& objeto) {
  const auto decimal = texto_o_nulo(objeto, "mac");
  try {
    return Mac::from_decimal_string(decimal);
  } catch (const std::invalid_argument& e) {
    // Turned into runtime_error so that a bad identifier fails with the same type as other bad
    // members.
    throw std::runtime_error("Valor no valido para \"mac\": " + std::string(e.what()));
  }
}

// Earlier sample form: "timestamp" held the effective time, without "timestamp_raw".
void leer_tiempos(const Value& dict, DatoT& d) {
  // Both flags are read first because the earlier form needs them to choose what its "timestamp"
  // meant.
  d.timestamp_real = booleano(dict, "timestamp_real", false);
  d.timestamp_marca_nuevo_periodo = booleano(dict, "timestamp_marca_nuevo_periodo", false);
  // Presence alone selects the current form: a "timestamp_raw" of null throws rather than falling
  // back to "timestamp".
  if (miembro_json(dict, "timestamp_raw") != nullptr) {
    d.timestamp = entero(dict, "timestamp_raw", -1);
    d.timestamp_calculado = entero_o_nulo(dict, "timestamp_calculado");
    return;
  }
  const std::int64_t t = entero(dict, "timestamp", -1);
  d.timestamp_calculado.reset();
  // The period mark wins over timestamp_real and drops the stored time. With "timestamp"
  // 1700000000, a marked sample becomes raw -2; an unmarked real one keeps 1700000000 as raw; an
  // unmarked one that is not real becomes raw -1 with 1700000000 as its calculated time.
  if (d.timestamp_marca_nuevo_periodo) {
    d.timestamp = -2;
  } else if (d.timestamp_real) {
    d.timestamp = t;
  } else {
    d.timestamp = -1;
    // Zero, a negative value or the default -1 is no time, so the calculated one stays absent.
    if (t > 0) {
      d.timestamp_calculado = t;
    }
  }
}

void leer_muestras(const Value& dict, DatosTree& tree) {
  const Value* pares = miembro_json(dict, "datos_tree");
  if (pares == nullptr) {
    return;
  }
  if (!pares->IsArray()) {
    valor_no_valido("datos_tree", "una lista de pares [posicion, muestra]");
  }
  for (rapidjson::SizeType i = 0; i < pares->Size(); ++i) {
    const Value& par = (*pares)[i];
    const std::string donde = "datos_tree[" + std::to_string(i) + "]";
    if (!par.IsArray() || par.Size() != 2) {
      valor_no_valido(donde, "un par [posicion, muestra]");
    }
    const auto posicion = como_entero(par[0]);
    if (!posicion) {
      valor_no_valido(donde, "una posicion entera");
    }
    // Rejected here, so that colocar_cargado only gets positions from 0 to POSICION_MAXIMA.
    if (*posicion < 0 || *posicion > DatosTree::POSICION_MAXIMA) {
      valor_no_valido(donde + ", posicion " + std::to_string(*posicion), "una posicion entre 0 y 2147483647");
    }
    try {
      tree.colocar_cargado(*posicion, dato_from_dict(par[1]));
    } catch (const std::runtime_error& e) {
      // Puts the place in front of the inner message: a bad field in the fourth pair, at position
      // 7, starts with "datos_tree[3], posicion 7: ".
      throw std::runtime_error(donde + ", posicion " + std::to_string(*posicion) + ": " + e.what());
    }
  }
}

}  // namespace

rapidjson::Document configuracion_to_dict(const Configuracion& configuracion) {
  return documento_de([&](auto& h) { record_sax::configuracion(h, configuracion); });
}

rapidjson::Document dato_to_dict(const DatoT& dato) {
  return documento_de([&](auto& h) { record_sax::dato(h, dato); });
}

rapidjson::Document dispositivo_metadata_to_dict(const Dispositivo& dispositivo) {
  return documento_de([&](auto& h) { record_sax::metadatos(h, dispositivo); });
}

rapidjson::Document dispositivo_to_dict(const Dispositivo& dispositivo) {
  return documento_de([&](auto& h) { record_sax::dispositivo(h, dispositivo); });
}

Configuracion configuracion_from_dict(const Value& dict) {
  exigir_objeto(dict, "configuracion");
  Configuracion c;
  c.reservado = entero(dict, "reservado", 0);
  c.mac = mac_de(dict);
  // Goes through the setter instead of a plain assignment, with TIPO_DISPOSITIVO_TEMPERATURA when
  // the member is absent.
  c.set_tipo_dispositivo_desde_registrador(entero(dict, "tipo_dispositivo", TIPO_DISPOSITIVO_TEMPERATURA));
  c.calibracion = entero(dict, "calibracion", 0);
  c.tiempo_entre_muestras = entero(dict, "tiempo_entre_muestras", 0);
  c.muestras_sincronizar = entero(dict, "muestras_sincronizar", 0);
  c.muestras_ignorar = entero(dict, "muestras_ignorar", 0);
  c.puntero_flash_ext_dato = entero(dict, "puntero_flash_ext_dato", 0);
  c.puntero_flash_ext_metadato = entero(dict, "puntero_flash_ext_metadato", 0);
  c.lectura_bat = entero(dict, "lectura_bat", BATERIA_LLENA);
  c.umbral_bat_baja = entero(dict, "umbral_bat_baja", 0);
  c.umbral_bat_minima = entero(dict, "umbral_bat_minima", 0);
  c.umbral_alarma_temp_alta = entero(dict, "umbral_alarma_temp_alta", 3840);
  c.umbral_alarma_temp_baja = entero(dict, "umbral_alarma_temp_baja", 0);
  c.nombre = texto_o_nulo(dict, "nombre");
  c.hay_modificacion_flag = booleano(dict, "hay_modificacion_flag", false);
  return c;
}

DatoT dato_from_dict(const Value& dict) {
  exigir_objeto(dict, "muestra");
  DatoT d;
  leer_tiempos(dict, d);
  d.temperatura = entero_32(dict, "temperatura", 0);
  d.temperatura_float = numero(dict, "temperatura_float", 0.0);
  d.humedad = entero_32(dict, "humedad", static_cast<std::int32_t>(HUMEDAD_SIN_DATO));
  // An absent value becomes NaN and not 0.0, which would read as a measured humidity.
  // derivar_flotantes_no_finitos follows once all the fields are set.
  d.humedad_float = numero(dict, "humedad_float", std::numeric_limits<double>::quiet_NaN());
  d.tiene_humedad_flag = booleano(dict, "tiene_humedad_flag", false);
  d.derivar_flotantes_no_finitos();
  return d;
}

Dispositivo dispositivo_from_dict(const Value& dict) {
  exigir_objeto(dict, "dispositivo");
  Dispositivo d;
  if (const Value* configuracion = miembro_json(dict, "configuracion")) {
    // Checked here to name the key; exigir_objeto would say only what kind of object it expected.
    if (!configuracion->IsObject()) {
      valor_no_valido("configuracion", "un objeto");
    }
    d.configuracion = configuracion_from_dict(*configuracion);
  }
  d.estado = texto(dict, "estado");
  d.ultima_sincro = texto(dict, "ultima_sincro");
  d.ultima_temp = texto(dict, "ultima_temp");
  d.ultima_humedad = texto(dict, "ultima_humedad");
  // A stored flag is taken as it is; without one it is worked out from the reading texts.
  if (miembro_json(dict, "ultima_lectura_confirmada") != nullptr) {
    d.ultima_lectura_confirmada = booleano(dict, "ultima_lectura_confirmada", false);
  } else {
    // Earlier versions kept the FeasyCom failure reading as if it were a temperature.
    if (d.ultima_temp == temperature_to_string(TEMPERATURA_RAW_FALLO_FEASYCOM)) {
      // Cleared before the flag is worked out: with no humidity text either, the device ends up
      // unconfirmed instead of confirmed by a failed reading.
      d.ultima_temp.clear();
    }
    d.ultima_lectura_confirmada = !d.ultima_temp.empty() || !d.ultima_humedad.empty();
  }
  d.hay_que_borrar_flash = booleano(dict, "hay_que_borrar_flash", false);
  d.aviso_inactividad_sync_enviado = booleano(dict, "aviso_inactividad_sync_enviado", false);
  d.orden_alta = entero_o_nulo(dict, "orden_alta");
  // One bad sample throws out of here, so no device with only part of its samples is returned.
  leer_muestras(dict, d.datos_tree);
  return d;
}

}  // namespace tarnel

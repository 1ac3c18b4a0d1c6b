/*
 * Turns an EstadoAlarmas into compact JSON text and back. An optional without a value is left out
 * when writing, while counters and flags are written in every case. Reading looks members up by
 * name, so their order is free, and an optional, counter or flag whose member is missing or of the
 * wrong type becomes empty, zero or false. The two directions spell the keys separately: a key
 * changed in only one of them loses its value on the next read without any error.
 */
#include "alarms/estado_alarmas_json.h"

#include <rapidjson/stringbuffer.h>

#include <stdexcept>

#include "storage/json_text.h"

namespace tarnel {

namespace {

using Escritor = EscritorJsonCompacto<rapidjson::StringBuffer>;

// An empty optional writes no key at all, which entero reads back as nullopt, so "no value" and 0
// stay distinct through a round trip.
void opcional(Escritor& w, const char* clave, const std::optional<std::int64_t>& valor) {
  if (valor) {
    w.Key(clave);
    w.Int64(*valor);
  }
}

void escribir_lado(Escritor& w, const char* clave, const LadoAlarmas& l) {
  w.Key(clave);
  w.StartObject();
  opcional(w, "ultimo_aviso", l.ultimo_aviso);
  opcional(w, "ultima_normalizada", l.ultima_normalizada);
  w.Key("plegadas");
  w.Int(l.plegadas);
  opcional(w, "extremo_plegadas", l.extremo_plegadas);
  w.Key("segundos_plegadas");
  w.Int64(l.segundos_plegadas);
  opcional(w, "vivo_desde", l.vivo_desde);
  opcional(w, "vivo_hasta", l.vivo_hasta);
  opcional(w, "vivo_aviso", l.vivo_aviso);
  w.Key("vivo_normalizada");
  w.Bool(l.vivo_normalizada);
  w.EndObject();
}

// IsInt64 turns down fractions, strings and integers outside the signed 64-bit range; these read
// as absent, so GetInt64 is not reached with a value it can't return.
std::optional<std::int64_t> entero(const rapidjson::Value& v, const char* clave) {
  const rapidjson::Value* m = miembro_json(v, clave);
  return m != nullptr && m->IsInt64() ? std::optional(m->GetInt64()) : std::nullopt;
}

// A missing member, one of another type and a stored false all give false, so a caller can't tell
// them apart.
bool logico(const rapidjson::Value& v, const char* clave) {
  const rapidjson::Value* m = miembro_json(v, clave);
  return m != nullptr && m->IsBool() && m->GetBool();
}

// A state without this side gives a default LadoAlarmas, and the rest of the state is still read.
LadoAlarmas leer_lado(const rapidjson::Value& v, const char* clave) {
  LadoAlarmas l;
  const rapidjson::Value* o = miembro_json(v, clave);
  if (o == nullptr) {
    return l;
  }
  l.ultimo_aviso = entero(*o, "ultimo_aviso");
  l.ultima_normalizada = entero(*o, "ultima_normalizada");
  l.plegadas = static_cast<int>(entero(*o, "plegadas").value_or(0));
  l.extremo_plegadas = entero(*o, "extremo_plegadas");
  l.segundos_plegadas = entero(*o, "segundos_plegadas").value_or(0);
  l.vivo_desde = entero(*o, "vivo_desde");
  l.vivo_hasta = entero(*o, "vivo_hasta");
  l.vivo_aviso = entero(*o, "vivo_aviso");
  l.vivo_normalizada = logico(*o, "vivo_normalizada");
  return l;
}

}  // namespace

std::string estado_alarmas_a_json(const EstadoAlarmas& e) {
  rapidjson::StringBuffer buffer;
  Escritor w(buffer);
  w.StartObject();
  if (e.en_vivo) {
    w.Key("en_vivo");
    w.StartObject();
    const auto tipo = nombre_tipo_excursion(e.en_vivo->tipo);
    w.Key("tipo");
    // With the length given, the writer does not search for a terminating null.
    w.String(tipo.data(), static_cast<rapidjson::SizeType>(tipo.size()));
    w.Key("inicio");
    w.Int64(e.en_vivo->inicio);
    w.Key("extremo");
    w.Int64(e.en_vivo->extremo);
    opcional(w, "umbral", e.en_vivo->umbral);
    w.EndObject();
  }
  opcional(w, "primer_aviso", e.primer_aviso);
  w.Key("plegada");
  w.Bool(e.plegada);
  opcional(w, "buena_desde", e.buena_desde);
  escribir_lado(w, "alta", e.alta);
  escribir_lado(w, "baja", e.baja);
  opcional(w, "error_desde", e.error_desde);
  opcional(w, "error_codigo", e.error_codigo);
  w.Key("error_avisado");
  w.Bool(e.error_avisado);
  opcional(w, "aviso_error", e.aviso_error);
  opcional(w, "error_cubierto_desde", e.error_cubierto_desde);
  opcional(w, "error_cubierto_aviso", e.error_cubierto_aviso);
  opcional(w, "aviso_bateria", e.aviso_bateria);
  opcional(w, "ultimo_checkin", e.ultimo_checkin);
  opcional(w, "intervalo_checkin", e.intervalo_checkin);
  w.EndObject();
  return buffer.GetString();
}

EstadoAlarmas estado_alarmas_desde_json(std::string_view texto) {
  const rapidjson::Document doc = parse_json(texto);
  // A bare number or an array is valid JSON too, so the root's type is checked before members are
  // looked up in it.
  if (!doc.IsObject()) {
    throw std::runtime_error("el estado de las alarmas no es un objeto JSON");
  }
  EstadoAlarmas e;
  if (const rapidjson::Value* v = miembro_json(doc, "en_vivo")) {
    const rapidjson::Value* tipo = miembro_json(*v, "tipo");
    const auto t = tipo != nullptr && tipo->IsString() ? tipo_excursion_desde_nombre(tipo->GetString()) : std::nullopt;
    const auto inicio = entero(*v, "inicio");
    const auto extremo = entero(*v, "extremo");
    // A live excursion needs a known type, a start and an extreme; if one is missing it is dropped
    // whole, leaving en_vivo empty.
    if (t && inicio && extremo) {
      // The end is nullopt because the writer stores none: an excursion kept here is still open.
      // The limit may be absent.
      e.en_vivo = Excursion{*t, *inicio, std::nullopt, *extremo, entero(*v, "umbral")};
    }
  }
  e.primer_aviso = entero(doc, "primer_aviso");
  e.plegada = logico(doc, "plegada");
  e.buena_desde = entero(doc, "buena_desde");
  e.alta = leer_lado(doc, "alta");
  e.baja = leer_lado(doc, "baja");
  e.error_desde = entero(doc, "error_desde");
  e.error_codigo = entero(doc, "error_codigo");
  e.error_avisado = logico(doc, "error_avisado");
  e.aviso_error = entero(doc, "aviso_error");
  e.error_cubierto_desde = entero(doc, "error_cubierto_desde");
  e.error_cubierto_aviso = entero(doc, "error_cubierto_aviso");
  e.aviso_bateria = entero(doc, "aviso_bateria");
  e.ultimo_checkin = entero(doc, "ultimo_checkin");
  e.intervalo_checkin = entero(doc, "intervalo_checkin");
  return e;
}

}  // namespace tarnel

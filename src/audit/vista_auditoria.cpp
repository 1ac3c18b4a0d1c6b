/*
 * Turns an audit entry into display texts. The entry's detail is parsed as JSON and flattened into
 * one line: its own members first, then the before-and-after pairs, each value passing through the
 * same formatter. Account, computer, full name and device name are joined around it, with
 * fallbacks where a name is absent.
 */
#include "audit/vista_auditoria.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "audit/resumen_hex.h"

namespace tarnel {

namespace {

std::string valor(const rapidjson::Value& v) {
  if (v.IsNull()) {
    return "—";
  }
  if (v.IsBool()) {
    return v.GetBool() ? "sí" : "no";
  }
  if (v.IsString()) {
    std::string t(v.GetString(), v.GetStringLength());
    // A digest is told by its first digits, as the log and the workbooks print it.
    if (t.size() == 2 * TAM_RESUMEN && es_hex(t)) {
      return t.substr(0, 12) + "…";
    }
    return t;
  }
  if (v.IsObject()) {
    return std::to_string(v.MemberCount()) + " elementos";
  }
  // Numbers and arrays end up here and are shown as compact JSON.
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  v.Accept(w);
  return {buffer.GetString(), buffer.GetSize()};
}

std::string nombre_de(const rapidjson::Value& clave) { return {clave.GetString(), clave.GetStringLength()}; }

}  // namespace

std::string detalle_legible(const std::string& detalle) {
  rapidjson::Document doc;
  doc.Parse(detalle.c_str(), detalle.size());
  if (doc.HasParseError() || !doc.IsObject()) {
    return detalle;
  }
  std::string texto;
  // The separator goes before a part only when text is already there, so the line neither starts
  // nor ends with "; ".
  const auto anadir = [&texto](const std::string& parte) { texto += (texto.empty() ? "" : "; ") + parte; };
  const auto antes = doc.FindMember("antes");
  const auto despues = doc.FindMember("despues");
  for (const auto& m : doc.GetObject()) {
    const std::string clave = nombre_de(m.name);
    if (clave != "antes" && clave != "despues") {
      anadir(clave + ": " + valor(m.value));
    }
  }
  // Changes are listed only when both sides are objects, in the order of "despues". With
  // {"alta":8} before and {"alta":10,"baja":2} after, the parts are "alta: 8 → 10" and "baja: — →
  // 2".
  if (antes != doc.MemberEnd() && antes->value.IsObject() && despues != doc.MemberEnd() && despues->value.IsObject()) {
    for (const auto& m : despues->value.GetObject()) {
      const auto previo = antes->value.FindMember(m.name);
      anadir(nombre_de(m.name) + ": " + (previo != antes->value.MemberEnd() ? valor(previo->value) : "—") + " → " +
             valor(m.value));
    }
  }
  return texto;
}

FilaVistaAuditoria fila_vista(const EntradaAuditoria& e,
                              const std::function<std::optional<std::string>(const std::string&)>& nombre) {
  FilaVistaAuditoria f;
  f.fecha = e.hora_local;
  const std::string cuenta = e.usuario + "@" + e.equipo;
  f.usuario = e.nombre_completo.empty() ? cuenta : e.nombre_completo + " (" + cuenta + ")";
  f.accion = e.accion;
  if (e.dispositivo) {
    // Calling an empty std::function throws, so the default argument is tested first and counts as
    // an unknown name; the identifier then stands alone.
    const auto conocido = nombre ? nombre(*e.dispositivo) : std::nullopt;
    f.dispositivo = conocido ? *conocido + " (" + *e.dispositivo + ")" : *e.dispositivo;
  }
  f.detalle = detalle_legible(e.detalle);
  f.motivo = e.motivo;
  return f;
}

}  // namespace tarnel

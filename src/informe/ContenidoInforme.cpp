/*
 * Turns a report's content into JSON and back. Writing walks the blocks and stores, beside each
 * type name, just the fields that type uses; reading looks members up by key, checks each value's
 * kind and rebuilds the blocks through the same factories that other code can call. The small
 * writers and the leer_ functions come in pairs that must agree on key names and array positions.
 * On the reading side, a missing member or a value of the wrong kind ends in mal, which throws, so
 * no partly read report is returned.
 */
#include "informe/ContenidoInforme.h"

#include <rapidjson/stringbuffer.h>

#include <stdexcept>

#include "storage/json_text.h"

namespace tarnel {

// Each factory sets the type together with the fields that contenido_a_json writes for that type.
// A field filled in on a block of another type is not written and would be gone after a round
// trip.
BloqueInforme BloqueInforme::seccion(std::string titulo) {
  BloqueInforme b;
  b.tipo = Tipo::seccion;
  b.texto = std::move(titulo);
  return b;
}

BloqueInforme BloqueInforme::parrafo(std::string texto) {
  BloqueInforme b;
  b.tipo = Tipo::parrafo;
  b.texto = std::move(texto);
  return b;
}

BloqueInforme BloqueInforme::de_campos(CamposInforme campos) {
  BloqueInforme b;
  b.tipo = Tipo::campos;
  b.campos = std::move(campos);
  return b;
}

// The widths pair with the heading cells by position. The lengths are not compared here, but
// contenido_de_json rejects a table where they differ, so the caller must pass as many of one as
// of the other.
BloqueInforme BloqueInforme::tabla(std::vector<std::string> cabecera, std::vector<double> anchos,
                                   std::vector<std::vector<std::string>> filas) {
  BloqueInforme b;
  b.tipo = Tipo::tabla;
  b.cabecera = std::move(cabecera);
  b.anchos = std::move(anchos);
  b.filas = std::move(filas);
  return b;
}

BloqueInforme BloqueInforme::de_grafica(GraficaInforme grafica) {
  BloqueInforme b;
  b.tipo = Tipo::grafica;
  b.grafica = std::move(grafica);
  return b;
}

namespace {

using Escritor = EscritorJsonCompacto<rapidjson::StringBuffer>;

// Indexed by the numeric value of BloqueInforme::Tipo, so the order must follow the enum: campos
// is 1 and gives "campos". contenido_de_json compares against the same words, so a new type needs
// a place here, a case in the writer and a branch in the reader.
constexpr const char* TIPOS[] = {"seccion", "campos", "tabla", "parrafo", "grafica"};

void texto(Escritor& w, const char* clave, const std::string& valor) {
  // The explicit length lets a text with a zero byte inside be written whole; leer_texto takes the
  // length back in the same way.
  w.Key(clave);
  w.String(valor.c_str(), static_cast<rapidjson::SizeType>(valor.size()));
}

void textos(Escritor& w, const std::vector<std::string>& valores) {
  w.StartArray();
  for (const auto& v : valores) {
    w.String(v.c_str(), static_cast<rapidjson::SizeType>(v.size()));
  }
  w.EndArray();
}

// The pairs become two-element arrays instead of members of an object, which keeps their order and
// allows the same label twice.
void campos(Escritor& w, const char* clave, const CamposInforme& valores) {
  w.Key(clave);
  w.StartArray();
  for (const auto& [k, v] : valores) {
    textos(w, {k, v});
  }
  w.EndArray();
}

// Stored by position as [time, value, position]; leer_punto relies on this order and on exactly
// three elements.
void punto(Escritor& w, const ChartPoint& p) {
  w.StartArray();
  w.Int64(p.time);
  w.Double(p.value);
  w.Int64(p.position);
  w.EndArray();
}

// Each run an array of columns, each column [time, mean, count, low, high].
void tramos(Escritor& w, const char* clave, const std::vector<ChartRun>& runs) {
  // The nesting keeps where one run ends and the next begins, which a flat list of columns would
  // lose.
  w.Key(clave);
  w.StartArray();
  for (const ChartRun& run : runs) {
    w.StartArray();
    for (const ChartColumn& c : run) {
      w.StartArray();
      w.Int64(c.time);
      w.Double(c.mean);
      w.Int64(c.count);
      punto(w, c.low);
      punto(w, c.high);
      w.EndArray();
    }
    w.EndArray();
  }
  w.EndArray();
}

void grafica(Escritor& w, const GraficaInforme& g) {
  w.Key("grafica");
  w.StartObject();
  texto(w, "nombre", g.sujeto.nombre);
  w.Key("alta");
  w.Int64(g.sujeto.alta);
  w.Key("baja");
  w.Int64(g.sujeto.baja);
  // "humedad" is the subject's yes-or-no flag; the humidity runs go under "humedad_serie" further
  // down, because one object cannot usefully hold both under the same key.
  w.Key("humedad");
  w.Bool(g.sujeto.with_humidity);
  w.Key("desde");
  w.Int64(g.vista.from);
  w.Key("hasta");
  w.Int64(g.vista.to);
  w.Key("columnas");
  w.Int(g.vista.columns);
  w.Key("segundos_columna");
  w.Double(g.segundos_columna);
  tramos(w, "temperatura", g.serie.temperature);
  tramos(w, "humedad_serie", g.serie.humidity);
  w.Key("diagnosticos");
  w.StartArray();
  for (const auto t : g.serie.diagnostics) {
    w.Int64(t);
  }
  w.EndArray();
  w.Key("excursiones");
  w.StartArray();
  for (const ExcursionSpan& e : g.serie.excursions) {
    // An excursion is [from, to, high], and the boolean tells which side it was on. leer_grafica
    // expects the same three positions.
    w.StartArray();
    w.Int64(e.from);
    w.Int64(e.to);
    w.Bool(e.high);
    w.EndArray();
  }
  w.EndArray();
  w.EndObject();
}

// ---- reading -----------------------------------------------------------------------------

[[noreturn]] void mal(const std::string& que) {
  throw std::runtime_error("El contenido guardado del informe no es válido: " + que);
}

// The kind is checked first because RapidJSON's FindMember requires an object. The reference
// returned points into the parsed document, so it is valid only while that document lives.
const rapidjson::Value& miembro(const rapidjson::Value& o, const char* clave) {
  if (!o.IsObject()) {
    mal("se esperaba un objeto");
  }
  const auto it = o.FindMember(clave);
  if (it == o.MemberEnd()) {
    mal(std::string("falta «") + clave + "»");
  }
  return it->value;
}

std::string leer_texto(const rapidjson::Value& v) {
  if (!v.IsString()) {
    mal("se esperaba un texto");
  }
  return {v.GetString(), v.GetStringLength()};
}

std::int64_t leer_entero(const rapidjson::Value& v) {
  // A number written with a decimal part or beyond 64 bits is refused instead of being rounded.
  // leer_numero is looser and also takes integers, so 20 is accepted where 20.0 is meant.
  if (!v.IsInt64()) {
    mal("se esperaba un entero");
  }
  return v.GetInt64();
}

double leer_numero(const rapidjson::Value& v) {
  if (!v.IsNumber()) {
    mal("se esperaba un número");
  }
  return v.GetDouble();
}

// A size of 0 accepts a list of any length, empty included. Callers that go on to index elements
// pass the exact size, so p[2] is reached only once three elements are known to exist.
rapidjson::Value::ConstArray lista(const rapidjson::Value& v, std::size_t tamano = 0) {
  if (!v.IsArray() || (tamano > 0 && v.Size() != tamano)) {
    mal("se esperaba una lista");
  }
  return v.GetArray();
}

std::vector<std::string> leer_textos(const rapidjson::Value& v) {
  std::vector<std::string> out;
  for (const auto& x : lista(v)) {
    out.push_back(leer_texto(x));
  }
  return out;
}

CamposInforme leer_campos(const rapidjson::Value& v) {
  CamposInforme out;
  for (const auto& par : lista(v)) {
    const auto p = lista(par, 2);
    out.emplace_back(leer_texto(p[0]), leer_texto(p[1]));
  }
  return out;
}

ChartPoint leer_punto(const rapidjson::Value& v) {
  const auto p = lista(v, 3);
  return {leer_entero(p[0]), leer_numero(p[1]), leer_entero(p[2])};
}

std::vector<ChartRun> leer_tramos(const rapidjson::Value& v) {
  std::vector<ChartRun> out;
  for (const auto& run : lista(v)) {
    ChartRun r;
    for (const auto& col : lista(run)) {
      const auto c = lista(col, 5);
      // The stored order is time, mean, count, low, high, but the braces take the count last,
      // hence c[2] after c[4]. Changing the order on either side means changing this line too.
      r.push_back({leer_entero(c[0]), leer_numero(c[1]), leer_punto(c[3]), leer_punto(c[4]), leer_entero(c[2])});
    }
    out.push_back(std::move(r));
  }
  return out;
}

GraficaInforme leer_grafica(const rapidjson::Value& v) {
  GraficaInforme g;
  g.sujeto.nombre = leer_texto(miembro(v, "nombre"));
  g.sujeto.alta = leer_entero(miembro(v, "alta"));
  g.sujeto.baja = leer_entero(miembro(v, "baja"));
  const auto& humedad = miembro(v, "humedad");
  // Checked by hand since GetBool requires a boolean; a 0 or 1 in its place is refused.
  if (!humedad.IsBool()) {
    mal("se esperaba «humedad» verdadero o falso");
  }
  g.sujeto.with_humidity = humedad.GetBool();
  g.vista.from = leer_entero(miembro(v, "desde"));
  g.vista.to = leer_entero(miembro(v, "hasta"));
  g.vista.columns = static_cast<int>(leer_entero(miembro(v, "columnas")));
  g.segundos_columna = leer_numero(miembro(v, "segundos_columna"));
  g.serie.temperature = leer_tramos(miembro(v, "temperatura"));
  g.serie.humidity = leer_tramos(miembro(v, "humedad_serie"));
  for (const auto& t : lista(miembro(v, "diagnosticos"))) {
    g.serie.diagnostics.push_back(leer_entero(t));
  }
  for (const auto& e : lista(miembro(v, "excursiones"))) {
    const auto x = lista(e, 3);
    if (!x[2].IsBool()) {
      mal("se esperaba el lado de una excursión");
    }
    g.serie.excursions.push_back({leer_entero(x[0]), leer_entero(x[1]), x[2].GetBool()});
  }
  return g;
}

}  // namespace

std::string contenido_a_json(const ContenidoInforme& c) {
  rapidjson::StringBuffer buffer;
  Escritor w(buffer);
  w.StartObject();
  texto(w, "titulo", c.titulo);
  texto(w, "dispositivo", c.dispositivo);
  texto(w, "identificador", c.identificador);
  texto(w, "desde", c.desde);
  texto(w, "hasta", c.hasta);
  w.Key("generado");
  w.Int64(c.generado);
  campos(w, "cabecera", c.cabecera);
  w.Key("bloques");
  w.StartArray();
  // Blocks are written in report order, and the reader appends them in the same order, so the
  // array position is the place in the report.
  for (const BloqueInforme& b : c.bloques) {
    w.StartObject();
    w.Key("tipo");
    w.String(TIPOS[static_cast<int>(b.tipo)]);
    switch (b.tipo) {
      case BloqueInforme::Tipo::seccion:
      case BloqueInforme::Tipo::parrafo:
        texto(w, "texto", b.texto);
        break;
      case BloqueInforme::Tipo::campos:
        campos(w, "campos", b.campos);
        break;
      case BloqueInforme::Tipo::tabla:
        w.Key("cabecera");
        textos(w, b.cabecera);
        w.Key("anchos");
        w.StartArray();
        for (const double a : b.anchos) {
          w.Double(a);
        }
        w.EndArray();
        w.Key("filas");
        w.StartArray();
        for (const auto& fila : b.filas) {
          textos(w, fila);
        }
        w.EndArray();
        break;
      case BloqueInforme::Tipo::grafica:
        // A block of this type must carry a chart, as de_grafica leaves it; the optional is read
        // here without a test.
        grafica(w, *b.grafica);
        break;
    }
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return {buffer.GetString(), buffer.GetSize()};
}

ContenidoInforme contenido_de_json(std::string_view json) {
  // The document has to stay alive for the whole function, since the readers work on references
  // into it. The texts are copied into the result, which no longer depends on it afterwards.
  const rapidjson::Document doc = parse_json(json);
  ContenidoInforme c;
  c.titulo = leer_texto(miembro(doc, "titulo"));
  c.dispositivo = leer_texto(miembro(doc, "dispositivo"));
  c.identificador = leer_texto(miembro(doc, "identificador"));
  c.desde = leer_texto(miembro(doc, "desde"));
  c.hasta = leer_texto(miembro(doc, "hasta"));
  c.generado = leer_entero(miembro(doc, "generado"));
  c.cabecera = leer_campos(miembro(doc, "cabecera"));
  for (const auto& b : lista(miembro(doc, "bloques"))) {
    const std::string tipo = leer_texto(miembro(b, "tipo"));
    if (tipo == "seccion") {
      c.bloques.push_back(BloqueInforme::seccion(leer_texto(miembro(b, "texto"))));
    } else if (tipo == "parrafo") {
      c.bloques.push_back(BloqueInforme::parrafo(leer_texto(miembro(b, "texto"))));
    } else if (tipo == "campos") {
      c.bloques.push_back(BloqueInforme::de_campos(leer_campos(miembro(b, "campos"))));
    } else if (tipo == "tabla") {
      std::vector<double> anchos;
      for (const auto& a : lista(miembro(b, "anchos"))) {
        anchos.push_back(leer_numero(a));
      }
      std::vector<std::vector<std::string>> filas;
      for (const auto& f : lista(miembro(b, "filas"))) {
        filas.push_back(leer_textos(f));
      }
      auto cabecera = leer_textos(miembro(b, "cabecera"));
      // Three headings with two widths are rejected here, so whoever lays out the table can pair
      // each heading with its width by index.
      if (anchos.size() != cabecera.size()) {
        mal("una tabla sin el ancho de cada columna");
      }
      c.bloques.push_back(BloqueInforme::tabla(std::move(cabecera), std::move(anchos), std::move(filas)));
    } else if (tipo == "grafica") {
      c.bloques.push_back(BloqueInforme::de_grafica(leer_grafica(miembro(b, "grafica"))));
    } else {
      // An unknown type rejects the whole content. Skipping the block would give back a report
      // with a piece missing and no sign of it.
      mal("un bloque «" + tipo + "»");
    }
  }
  return c;
}

}  // namespace tarnel

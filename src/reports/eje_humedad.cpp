/*
 * Adds a right-hand humidity axis to the charts of a workbook already on disk. Each chart part is
 * read from the archive, parsed, changed as an XML tree and put back as text. An empty result
 * means the part stays as it is, and the archive is saved only when some chart changed. A second
 * run finds the axis by its id and changes nothing.
 */
#include "reports/eje_humedad.h"

#include <pugixml.hpp>

#include <sstream>
#include <stdexcept>
#include <vector>

#include "reports/ArchivoZip.h"

namespace tarnel {

namespace {

constexpr const char* TITULO_EJE_HUMEDAD = "HR (%)";
// Series beyond this count, in document order, are taken to be humidity.
constexpr std::size_t SERIES_EJE_PRINCIPAL = 2;

// Covers the usual form of a chart setting: an element whose value sits in its val attribute.
void con_valor(pugi::xml_node padre, const char* nombre, const char* valor) {
  padre.append_child(nombre).append_attribute("val") = valor;
}

bool es_eje(const pugi::xml_node& nodo) {
  const std::string_view nombre = nodo.name();
  return nombre == "c:catAx" || nombre == "c:valAx" || nombre == "c:dateAx" || nombre == "c:serAx";
}

void titulo_eje(pugi::xml_node eje) {
  auto titulo = eje.append_child("c:title");
  auto rich = titulo.append_child("c:tx").append_child("c:rich");
  auto cuerpo = rich.append_child("a:bodyPr");
  // DrawingML angles are in 60000ths of a degree: -5400000 is -90 degrees, so the title reads
  // upwards.
  cuerpo.append_attribute("rot") = "-5400000";
  cuerpo.append_attribute("vert") = "horz";
  rich.append_child("a:lstStyle");
  auto parrafo = rich.append_child("a:p");
  parrafo.append_child("a:pPr").append_child("a:defRPr");
  auto run = parrafo.append_child("a:r");
  run.append_child("a:rPr").append_attribute("lang") = "en-US";
  run.append_child("a:t").text() = TITULO_EJE_HUMEDAD;
  titulo.append_child("c:layout");
}

}  // namespace

std::optional<std::string> grafico_con_eje_humedad(std::string_view chart_xml) {
  pugi::xml_document doc;
  // parse_default drops the XML declaration; the extra flag keeps it, so the part is saved with
  // the one it had.
  const auto parsed = doc.load_buffer(chart_xml.data(), chart_xml.size(), pugi::parse_default | pugi::parse_declaration);
  if (!parsed) {
    throw std::runtime_error(std::string("Gráfico ilegible: ") + parsed.description());
  }
  auto plot = doc.child("c:chartSpace").child("c:chart").child("c:plotArea");
  // pugixml returns a null node for a missing child and accepts further lookups on it, so the test
  // below also covers a missing parent.
  auto principal = plot.child("c:lineChart");
  const auto cat_ax = plot.child("c:catAx");
  if (!principal || !cat_ax) {
    return std::nullopt;
  }
  for (const auto& eje : plot.children("c:valAx")) {
    if (eje.child("c:axId").attribute("val").as_llong() == EJE_HUMEDAD_ID) {
      return std::nullopt;
    }
  }
  // The series are collected before any is moved, because moving one changes the sibling chain
  // being walked.
  std::vector<pugi::xml_node> series;
  for (const auto& ser : principal.children("c:ser")) {
    series.push_back(ser);
  }
  if (series.size() <= SERIES_EJE_PRINCIPAL) {
    return std::nullopt;
  }
  const std::string cat_id = cat_ax.child("c:axId").attribute("val").value();
  const std::string eje_id = std::to_string(EJE_HUMEDAD_ID);

  auto secundario = plot.insert_child_after("c:lineChart", principal);
  // The chart schema fixes the order of children: grouping, then series, marker and axis ids.
  // Reordering these calls could make the workbook unreadable to Excel.
  con_valor(secundario, "c:grouping", principal.child("c:grouping").attribute("val").as_string("standard"));
  for (std::size_t i = SERIES_EJE_PRINCIPAL; i < series.size(); ++i) {
    // A move, not a copy: the series leaves the first chart. With three series, the third moves
    // and two remain.
    secundario.append_move(series[i]);
  }
  con_valor(secundario, "c:marker", "1");
  // Two ids tie the chart to its axes: the category axis shared with the first chart, then the new
  // value axis.
  con_valor(secundario, "c:axId", cat_id.c_str());
  con_valor(secundario, "c:axId", eje_id.c_str());

  // The new axis goes after the last existing one, to keep the axes together behind the charts.
  // One is sure to be found, as the category axis was checked above.
  pugi::xml_node ultimo_eje;
  for (const auto& nodo : plot.children()) {
    if (es_eje(nodo)) {
      ultimo_eje = nodo;
    }
  }
  auto eje = plot.insert_child_after("c:valAx", ultimo_eje);
  con_valor(eje, "c:axId", eje_id.c_str());
  auto escala = eje.append_child("c:scaling");
  con_valor(escala, "c:orientation", "minMax");
  con_valor(escala, "c:max", "100");
  con_valor(escala, "c:min", "0");
  con_valor(eje, "c:delete", "0");
  con_valor(eje, "c:axPos", "r");
  titulo_eje(eje);
  auto formato = eje.append_child("c:numFmt");
  formato.append_attribute("formatCode") = "General";
  formato.append_attribute("sourceLinked") = "1";
  con_valor(eje, "c:tickLblPos", "nextTo");
  con_valor(eje, "c:crossAx", cat_id.c_str());
  con_valor(eje, "c:crosses", "max");
  con_valor(eje, "c:crossBetween", "between");

  std::ostringstream out;
  // Raw output adds no indentation, and so no new whitespace to the part.
  doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  return std::move(out).str();
}

void anadir_eje_humedad(const std::filesystem::path& libro) {
  ArchivoZip archivo(libro);
  bool cambiado = false;
  for (const auto& nombre : archivo.nombres()) {
    // Accepts xl/charts/chart1.xml but not its relationships part,
    // xl/charts/_rels/chart1.xml.rels.
    if (!nombre.starts_with("xl/charts/chart") || !nombre.ends_with(".xml")) {
      continue;
    }
    if (auto nuevo = grafico_con_eje_humedad(archivo.leer(nombre))) {
      archivo.reemplazar(nombre, std::move(*nuevo));
      cambiado = true;
    }
  }
  if (cambiado) {
    archivo.guardar();
  }
}

}  // namespace tarnel

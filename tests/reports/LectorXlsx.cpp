/*
 * Gives tests a read-only view of an .xlsx file. The constructor unpacks the zip archive into
 * memory, and later queries parse the XML parts they need from there. Only the shared strings are
 * decoded in advance, because cells refer to them by index. Sheet queries turn the name into a
 * part path with parte_hoja, and comments, drawings and charts are then reached by following
 * relationships with relacion. A part that must exist and does not raises an exception, while
 * optional content gives an empty result.
 */
#include "LectorXlsx.h"

#include <zip.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace tarnel::test {

namespace {

// Drawing offsets are in EMU, 914400 to the inch; at 96 pixels an inch that is 9525 for each
// pixel.
constexpr double EMU_POR_PX = 9525;
constexpr double ANCHO_COLUMNA_DEFECTO_PX = 64;
constexpr double ALTO_FILA_DEFECTO_PX = 20;

// These ids are implied by the file format and need no entry in the styles part, so their codes
// have to be known here. An id in neither place gives an empty format in estilo.
const std::map<int, std::string>& formatos_predefinidos() {
  static const std::map<int, std::string> formatos = {{0, "General"}, {1, "0"}, {2, "0.00"}, {3, "#,##0"},
                                                      {4, "#,##0.00"}, {9, "0%"}, {10, "0.00%"}, {49, "@"}};
  return formatos;
}

// Resolves "." and ".." so that the result can be looked up as a part name:
// "xl/worksheets/../comments1.xml" becomes "xl/comments1.xml". Empty pieces are dropped, so there
// is no leading slash, and a ".." with nothing left to remove is ignored.
std::string normalizar(const std::string& ruta) {
  std::vector<std::string> trozos;
  std::size_t inicio = 0;
  while (inicio <= ruta.size()) {
    const auto fin = std::min(ruta.find('/', inicio), ruta.size());
    const std::string trozo = ruta.substr(inicio, fin - inicio);
    if (trozo == "..") {
      if (!trozos.empty()) {
        trozos.pop_back();
      }
    } else if (!trozo.empty() && trozo != ".") {
      trozos.push_back(trozo);
    }
    inicio = fin + 1;
  }
  std::string out;
  for (const auto& t : trozos) {
    out += (out.empty() ? "" : "/") + t;
  }
  return out;
}

// pugixml's as_double follows the C locale; the suite runs under a Spanish one.
double numero(const char* texto) {
  // Stays 0 when the text is empty or does not start with a number; whatever follows the number is
  // ignored.
  double out = 0;
  std::from_chars(texto, texto + std::strlen(texto), out);
  return out;
}

// Text with mixed formatting is split into runs with a t element each. Searching at any depth
// joins them and also covers plain text, where the t is a direct child.
std::string texto_rico(const pugi::xml_node& nodo) {
  std::string out;
  for (const auto& t : nodo.select_nodes(".//t")) {
    out += t.node().text().get();
  }
  return out;
}

}  // namespace

// Turns a cell reference into a zero-based column and row. The letters are digits in base 26 with
// A = 1: in "AB12", A gives 1, B gives 1 * 26 + 2 = 28, so the result is {27, 11}. Letters must be
// upper case, and a reference without a row number makes stoi throw.
std::pair<int, int> coordenadas(const std::string& ref) {
  int col = 0;
  std::size_t i = 0;
  while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i]))) {
    col = col * 26 + (ref[i] - 'A' + 1);
    ++i;
  }
  return {col - 1, std::stoi(ref.substr(i)) - 1};
}

LectorXlsx::LectorXlsx(const std::filesystem::path& ruta) {
  int codigo = 0;
  zip_t* archivo = zip_open(ruta.string().c_str(), ZIP_RDONLY, &codigo);
  if (archivo == nullptr) {
    throw std::runtime_error("not a zip archive: " + ruta.string());
  }
  const auto total = zip_get_num_entries(archivo, 0);
  for (zip_int64_t i = 0; i < total; ++i) {
    zip_stat_t estado;
    zip_stat_index(archivo, static_cast<zip_uint64_t>(i), 0, &estado);
    std::string datos(estado.size, '\0');
    zip_file_t* f = zip_fopen_index(archivo, static_cast<zip_uint64_t>(i), 0);
    if (f == nullptr || zip_fread(f, datos.data(), datos.size()) != static_cast<zip_int64_t>(datos.size())) {
      zip_discard(archivo);
      throw std::runtime_error(std::string("unreadable part ") + estado.name);
    }
    zip_fclose(f);
    partes_[estado.name] = std::move(datos);
  }
  zip_discard(archivo);
  // The part is optional: a workbook may hold only numbers or inline strings.
  if (tiene_parte("xl/sharedStrings.xml")) {
    const auto doc = xml("xl/sharedStrings.xml");
    for (const auto& si : doc.child("sst").children("si")) {
      // Entries are kept in file order, empty ones included, since a cell names its string by
      // position in this list.
      compartidas_.push_back(texto_rico(si));
    }
  }
}

std::vector<std::string> LectorXlsx::partes() const {
  std::vector<std::string> out;
  for (const auto& [nombre, _] : partes_) {
    out.push_back(nombre);
  }
  return out;
}

bool LectorXlsx::tiene_parte(const std::string& nombre) const { return partes_.contains(nombre); }

std::string LectorXlsx::parte(const std::string& nombre) const {
  const auto it = partes_.find(nombre);
  if (it == partes_.end()) {
    throw std::runtime_error("no part " + nombre);
  }
  return it->second;
}

pugi::xml_document LectorXlsx::xml(const std::string& nombre) const {
  pugi::xml_document doc;
  // load_buffer parses a copy of the text, so this local may go away. Nodes are only handles into
  // the document, which is why callers keep the returned doc in a variable while they use them.
  const std::string texto = parte(nombre);
  if (!doc.load_buffer(texto.data(), texto.size())) {
    throw std::runtime_error("not XML: " + nombre);
  }
  return doc;
}

// Finds the first part that origen points to with a relationship type ending in tipo, such as
// "/drawing". For "xl/worksheets/sheet1.xml" the list is in "xl/worksheets/_rels/sheet1.xml.rels";
// having no such list just means no related parts. Without a slash, barra + 1 wraps to 0 and the
// whole name is used.
std::optional<std::string> LectorXlsx::relacion(const std::string& origen, const std::string& tipo) const {
  const auto barra = origen.rfind('/');
  const std::string carpeta = barra == std::string::npos ? "" : origen.substr(0, barra);
  const std::string rels = (carpeta.empty() ? "" : carpeta + "/") + "_rels/" + origen.substr(barra + 1) + ".rels";
  if (!tiene_parte(rels)) {
    return std::nullopt;
  }
  const auto doc = xml(rels);
  for (const auto& r : doc.child("Relationships").children("Relationship")) {
    if (std::string_view(r.attribute("Type").value()).ends_with(tipo)) {
      // Targets are written relative to the folder of origen, not to that of the .rels part.
      return normalizar(carpeta + "/" + r.attribute("Target").value());
    }
  }
  return std::nullopt;
}

std::vector<std::string> LectorXlsx::hojas() const {
  std::vector<std::string> out;
  const auto doc = xml("xl/workbook.xml");
  for (const auto& s : doc.child("workbook").child("sheets").children("sheet")) {
    out.emplace_back(s.attribute("name").value());
  }
  return out;
}

// The workbook gives only a relationship id for a sheet name, and its relationships give the path
// for that id. The number in the file name need not match the sheet's place, so it is not used.
std::string LectorXlsx::parte_hoja(const std::string& hoja) const {
  const auto libro = xml("xl/workbook.xml");
  std::string id;
  for (const auto& s : libro.child("workbook").child("sheets").children("sheet")) {
    if (hoja == s.attribute("name").value()) {
      id = s.attribute("r:id").value();
    }
  }
  const auto rels = xml("xl/_rels/workbook.xml.rels");
  for (const auto& r : rels.child("Relationships").children("Relationship")) {
    if (id == r.attribute("Id").value()) {
      return normalizar(std::string("xl/") + r.attribute("Target").value());
    }
  }
  throw std::runtime_error("no sheet " + hoja);
}

std::map<std::string, CeldaXlsx> LectorXlsx::celdas(const std::string& hoja) const {
  std::map<std::string, CeldaXlsx> out;
  const auto doc = xml(parte_hoja(hoja));
  for (const auto& fila : doc.child("worksheet").child("sheetData").children("row")) {
    for (const auto& c : fila.children("c")) {
      CeldaXlsx celda;
      // A cell without a type is numeric, and one without a style uses style 0.
      celda.tipo = c.attribute("t").as_string("n");
      celda.estilo = c.attribute("s").as_int(0);
      if (celda.tipo == "s") {
        // For type "s" the v element holds an index into the shared strings; one out of range
        // throws.
        celda.valor = compartidas_.at(static_cast<std::size_t>(c.child("v").text().as_int()));
      } else if (celda.tipo == "inlineStr") {
        celda.valor = texto_rico(c.child("is"));
      } else {
        // Other values stay as the text written in the file, unconverted, so tests compare
        // strings.
        celda.valor = c.child("v").text().get();
      }
      out[c.attribute("r").value()] = celda;
    }
  }
  return out;
}

std::optional<CeldaXlsx> LectorXlsx::celda(const std::string& hoja, const std::string& ref) const {
  const auto todas = celdas(hoja);
  const auto it = todas.find(ref);
  return it == todas.end() ? std::nullopt : std::optional(it->second);
}

// Gives "" for a missing cell as well as for an empty one; use celda to tell them apart.
std::string LectorXlsx::valor(const std::string& hoja, const std::string& ref) const {
  const auto c = celda(hoja, ref);
  return c ? c->valor : "";
}

// The index is the estilo of a cell. It selects an entry of cellXfs, which in turn refers to its
// fill and font by position in their own lists; an index out of range throws.
EstiloCelda LectorXlsx::estilo(int indice) const {
  const auto doc = xml("xl/styles.xml");
  const auto hoja = doc.child("styleSheet");
  std::vector<pugi::xml_node> xfs;
  for (const auto& xf : hoja.child("cellXfs").children("xf")) {
    xfs.push_back(xf);
  }
  const auto xf = xfs.at(static_cast<std::size_t>(indice));
  EstiloCelda out;
  const int num = xf.attribute("numFmtId").as_int(0);
  out.formato_numero = formatos_predefinidos().contains(num) ? formatos_predefinidos().at(num) : "";
  // Runs after the built-in table so that a format declared in the file wins over it.
  for (const auto& f : hoja.child("numFmts").children("numFmt")) {
    if (f.attribute("numFmtId").as_int() == num) {
      out.formato_numero = f.attribute("formatCode").value();
    }
  }
  const auto nth = [](const pugi::xml_node& padre, const char* nombre, int n) {
    int i = 0;
    for (const auto& hijo : padre.children(nombre)) {
      if (i++ == n) {
        return hijo;
      }
    }
    // A null node is harmless in pugixml: children and attributes read from it come out empty or
    // with the given default.
    return pugi::xml_node();
  };
  const auto relleno = nth(hoja.child("fills"), "fill", xf.attribute("fillId").as_int(0)).child("patternFill");
  out.patron_relleno = relleno.attribute("patternType").as_string("none");
  out.color_relleno = relleno.child("fgColor").attribute("rgb").value();
  const auto fuente = nth(hoja.child("fonts"), "font", xf.attribute("fontId").as_int(0));
  out.negrita = static_cast<bool>(fuente.child("b"));
  out.color_fuente = fuente.child("color").attribute("rgb").value();
  out.horizontal = xf.child("alignment").attribute("horizontal").value();
  out.vertical = xf.child("alignment").attribute("vertical").value();
  return out;
}

std::map<int, ColumnaXlsx> LectorXlsx::columnas(const std::string& hoja) const {
  std::map<int, ColumnaXlsx> out;
  const auto doc = xml(parte_hoja(hoja));
  for (const auto& col : doc.child("worksheet").child("cols").children("col")) {
    // One col element covers a range counted from 1, ends included: min 2 and max 4 fill keys 1, 2
    // and 3, zero-based as in coordenadas.
    for (int i = col.attribute("min").as_int(); i <= col.attribute("max").as_int(); ++i) {
      out[i - 1] = {numero(col.attribute("width").value()), col.attribute("style").as_int(0)};
    }
  }
  return out;
}

std::map<std::string, ComentarioXlsx> LectorXlsx::comentarios(const std::string& hoja) const {
  std::map<std::string, ComentarioXlsx> out;
  const auto parte = relacion(parte_hoja(hoja), "/comments");
  if (!parte) {
    return out;
  }
  const auto doc = xml(*parte);
  std::vector<std::string> autores;
  for (const auto& a : doc.child("comments").child("authors").children("author")) {
    autores.emplace_back(a.text().get());
  }
  for (const auto& c : doc.child("comments").child("commentList").children("comment")) {
    // Comments name their author by position in the authors list, so that list has to be read
    // first.
    out[c.attribute("ref").value()] = {texto_rico(c.child("text")),
                                       autores.at(static_cast<std::size_t>(c.attribute("authorId").as_int()))};
  }
  return out;
}

// The sheet does not refer to its chart directly: it points to a drawing, and the drawing to the
// chart. Either step may be absent, and only the first chart is found.
std::optional<std::string> LectorXlsx::parte_grafico(const std::string& hoja) const {
  const auto dibujo = relacion(parte_hoja(hoja), "/drawing");
  return dibujo ? relacion(*dibujo, "/chart") : std::nullopt;
}

std::optional<AnclaGrafico> LectorXlsx::ancla_grafico(const std::string& hoja) const {
  const auto dibujo = relacion(parte_hoja(hoja), "/drawing");
  if (!dibujo) {
    return std::nullopt;
  }
  const auto doc = xml(*dibujo);
  // pugixml does not resolve namespaces, so the names match only with the literal prefix "xdr:".
  const auto ancla = doc.child("xdr:wsDr").child("xdr:twoCellAnchor");
  const auto desde = ancla.child("xdr:from");
  const auto hasta = ancla.child("xdr:to");
  const auto v = [](const pugi::xml_node& n, const char* nombre) { return numero(n.child(nombre).text().get()); };
  AnclaGrafico out;
  out.columna = desde.child("xdr:col").text().as_int();
  out.fila = desde.child("xdr:row").text().as_int();
  // The size is worked out with default cell sizes, so it holds only where the spanned columns and
  // rows keep them. From column 2 to column 10 with an end offset of 95250 and none at the start:
  // 8 * 64 + 10 = 522 pixels.
  out.ancho_px = (v(hasta, "xdr:col") - v(desde, "xdr:col")) * ANCHO_COLUMNA_DEFECTO_PX +
                 (v(hasta, "xdr:colOff") - v(desde, "xdr:colOff")) / EMU_POR_PX;
  out.alto_px = (v(hasta, "xdr:row") - v(desde, "xdr:row")) * ALTO_FILA_DEFECTO_PX +
                (v(hasta, "xdr:rowOff") - v(desde, "xdr:rowOff")) / EMU_POR_PX;
  return out;
}

}  // namespace tarnel::test

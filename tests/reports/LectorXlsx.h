#pragma once
// Reads a written .xlsx back for the tests: its parts as text or XML, sheets by
// name, cell values with shared and inline strings resolved, cell styles,
// column widths, comments and the chart of a sheet.

#include <pugixml.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarnel::test {

struct EstiloCelda {
  std::string formato_numero;  // "General" when none
  std::string patron_relleno;  // "none" when none
  std::string color_relleno;   // fgColor rgb, "" when none
  bool negrita = false;
  std::string color_fuente;  // rgb, "" when none
  std::string horizontal;
  std::string vertical;
};

struct CeldaXlsx {
  std::string valor;  // text, or the number as written
  std::string tipo;   // "n", "s", "inlineStr", "str"
  int estilo = 0;
};

struct ColumnaXlsx {
  double ancho = 0;
  int estilo = 0;
};

struct ComentarioXlsx {
  std::string texto;
  std::string autor;
};

struct AnclaGrafico {
  int columna = 0;  // zero-based cell of the top left corner
  int fila = 0;
  double ancho_px = 0;  // assuming default column widths and row heights under the chart
  double alto_px = 0;
};

class LectorXlsx {
 public:
  explicit LectorXlsx(const std::filesystem::path& ruta);

  std::vector<std::string> partes() const;
  bool tiene_parte(const std::string& nombre) const;
  std::string parte(const std::string& nombre) const;
  pugi::xml_document xml(const std::string& nombre) const;

  std::vector<std::string> hojas() const;
  std::string parte_hoja(const std::string& hoja) const;
  std::map<std::string, CeldaXlsx> celdas(const std::string& hoja) const;
  std::optional<CeldaXlsx> celda(const std::string& hoja, const std::string& ref) const;
  // The value, or "" for a cell not written.
  std::string valor(const std::string& hoja, const std::string& ref) const;
  EstiloCelda estilo(int indice) const;
  std::map<int, ColumnaXlsx> columnas(const std::string& hoja) const;
  std::map<std::string, ComentarioXlsx> comentarios(const std::string& hoja) const;
  std::optional<std::string> parte_grafico(const std::string& hoja) const;
  std::optional<AnclaGrafico> ancla_grafico(const std::string& hoja) const;

 private:
  // Target of the relationship of `parte` whose type ends with `tipo`.
  std::optional<std::string> relacion(const std::string& parte, const std::string& tipo) const;

  std::map<std::string, std::string> partes_;
  std::vector<std::string> compartidas_;
};

// "B3" → zero-based (column, row).
std::pair<int, int> coordenadas(const std::string& ref);

}  // namespace tarnel::test

#pragma once
// Everything a report says, as it was when it was generated: its texts,
// figures and tables already written out, and the chart's reduced series. The
// PDF is drawn from it, and drawn again from the same content when the report
// is signed, so that a signature never changes what was reviewed; it is kept
// (as JSON) beside the audit entry of the generation.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chart/ChartFigure.h"

namespace tarnel {

struct GraficaInforme {
  ChartSubject sujeto;
  ChartView vista;
  ReducedSeries serie;
  double segundos_columna = 1.0;
  bool operator==(const GraficaInforme&) const = default;
};

using CamposInforme = std::vector<std::pair<std::string, std::string>>;

struct BloqueInforme {
  enum class Tipo { seccion, campos, tabla, parrafo, grafica };
  Tipo tipo = Tipo::parrafo;
  std::string texto;  // a section's heading, a paragraph
  CamposInforme campos;
  // A table: its heading row, each column's share of the width, its rows.
  std::vector<std::string> cabecera;
  std::vector<double> anchos;
  std::vector<std::vector<std::string>> filas;
  std::optional<GraficaInforme> grafica;

  static BloqueInforme seccion(std::string titulo);
  static BloqueInforme parrafo(std::string texto);
  static BloqueInforme de_campos(CamposInforme campos);
  static BloqueInforme tabla(std::vector<std::string> cabecera, std::vector<double> anchos,
                             std::vector<std::vector<std::string>> filas);
  static BloqueInforme de_grafica(GraficaInforme grafica);
  bool operator==(const BloqueInforme&) const = default;
};

struct ContenidoInforme {
  std::string titulo;       // "Informe de temperatura"
  std::string dispositivo;  // its name
  CamposInforme cabecera;   // identifier, type, period, generated at …
  std::vector<BloqueInforme> bloques;
  // What it is a report of: the 12-digit identifier, the days (AAAA-MM-DD) and when it was generated.
  std::string identificador;
  std::string desde;
  std::string hasta;
  std::int64_t generado = 0;
  bool operator==(const ContenidoInforme&) const = default;
};

// One signature as the report prints it and the audit trail keeps it.
struct FirmaInforme {
  std::string nombre;
  std::int64_t hora = 0;  // Unix seconds
  std::string significado;  // "Revisado", "Aprobado", "Verificado"
  std::string motivo;
  bool operator==(const FirmaInforme&) const = default;
};

std::string contenido_a_json(const ContenidoInforme& contenido);
// Throws std::runtime_error for a text that is not a report's content.
ContenidoInforme contenido_de_json(std::string_view json);

}  // namespace tarnel

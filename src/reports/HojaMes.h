#pragma once
// One month's sheet: the daily maxima and minima, the listing of the month's
// samples beside it from the same row 2, and the chart of the daily extremes.

#include <optional>
#include <string>
#include <vector>

#include "reports/FormatosLibro.h"
#include "reports/MuestraExportable.h"
#include "reports/agrupacion.h"

struct lxw_workbook;
struct lxw_worksheet;

namespace tarnel {

struct OpcionesExcel {
  bool incluir_errores_sensor = false;
  bool marcar_correcciones = false;
  // Humidity layout: humidity columns in both tables and a humidity axis.
  bool con_humedad = false;
};

struct FilaDiaria {
  int dia = 0;
  double temperatura_max = 0;
  double temperatura_min = 0;
  std::optional<double> humedad_max;
  std::optional<double> humedad_min;
};

class HojaMes {
 public:
  HojaMes(lxw_workbook* libro, lxw_worksheet* hoja, std::string nombre, const FormatosLibro& formatos,
          const OpcionesExcel& opciones);

  // Writes the whole sheet, rows strictly in order.
  void escribir(const MuestrasPorDia& dias);

  // One row per day with an exportable temperature, days ascending.
  static std::vector<FilaDiaria> resumen_diario(const MuestrasPorDia& dias);
  // The listed samples, day by day in position order.
  static std::vector<const MuestraExportable*> listado(const MuestrasPorDia& dias, bool incluir_errores_sensor);

 private:
  struct Columnas;

  void escribir_columnas(const Columnas& c, bool con_notas) const;
  void escribir_cabecera(const Columnas& c) const;
  void escribir_fila_diaria(const Columnas& c, unsigned fila, const FilaDiaria& dia) const;
  void escribir_muestra(const Columnas& c, unsigned fila, const MuestraExportable& muestra) const;
  void insertar_grafico(const Columnas& c, unsigned dias) const;

  lxw_workbook* libro_;
  lxw_worksheet* hoja_;
  std::string nombre_;
  const FormatosLibro& formatos_;
  OpcionesExcel opciones_;
};

}  // namespace tarnel

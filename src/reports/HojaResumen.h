#pragma once
// The "Resumen" sheet of a yearly workbook, after the month sheets: one row per
// month with its count, extremes, mean, mean kinetic temperature, the minutes
// spent strictly beyond each threshold and the excursions that began in it
// (and the humidity extremes and mean of a temperature-and-humidity logger);
// below it, the year's excursions one per row.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "alarms/Excursion.h"
#include "reports/FormatosLibro.h"
#include "reports/LecturasRegistro.h"

struct lxw_worksheet;

namespace tarnel {

struct FilaResumenMes {
  int mes = 0;
  CifrasPeriodo cifras;
  std::size_t excursiones = 0;
};

class HojaResumen {
 public:
  static constexpr const char* NOMBRE = "Resumen";

  // One row per month of `anio` with exportable temperatures, ascending, each
  // month figured over the whole record (LecturasRegistro) by the rules in force.
  static std::vector<FilaResumenMes> filas(const std::map<std::int64_t, CifrasPeriodo>& por_mes, int anio,
                                           const std::vector<Excursion>& excursiones);

  HojaResumen(lxw_worksheet* hoja, const FormatosLibro& formatos, bool con_humedad)
      : hoja_(hoja), formatos_(formatos), con_humedad_(con_humedad) {}
  // `excursiones`: those that began in the year, oldest first. `cabezas`:
  // lines printed below everything (the audit record's heads at the export).
  void escribir(const std::vector<FilaResumenMes>& filas, const std::vector<Excursion>& excursiones,
                const std::vector<std::string>& cabezas = {}) const;

 private:
  void numero(unsigned fila, unsigned columna, double valor, bool decimales) const;
  void texto(unsigned fila, unsigned columna, const std::string& valor) const;

  lxw_worksheet* hoja_;
  const FormatosLibro& formatos_;
  bool con_humedad_;
};

}  // namespace tarnel

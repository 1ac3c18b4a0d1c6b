#pragma once
// The "Resumen" sheet of a yearly workbook, after the month sheets: one row per
// month with its count, extremes, mean, mean kinetic temperature, the minutes
// spent strictly beyond each threshold and the excursions that began in it
// (and the humidity extremes and mean of a temperature-and-humidity logger);
// below it, the year's excursions one per row.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "alarms/DetectorExcursiones.h"
#include "alarms/Excursion.h"
#include "reports/FormatosLibro.h"
#include "reports/agrupacion.h"

struct lxw_worksheet;

namespace tarnel {

struct FilaResumenMes {
  int mes = 0;
  std::size_t muestras = 0;
  double minima = 0;
  double maxima = 0;
  double media = 0;
  double tcm = 0;
  double minutos_encima = 0;
  double minutos_debajo = 0;
  std::size_t excursiones = 0;
  std::optional<double> hr_minima;
  std::optional<double> hr_maxima;
  std::optional<double> hr_media;
};

class HojaResumen {
 public:
  static constexpr const char* NOMBRE = "Resumen";

  // One row per month with exportable temperatures, ascending. A sample beyond
  // a threshold counts until the next sample of the year, but never for more
  // than the year's usual interval across a gap (twice that interval or more).
  static std::vector<FilaResumenMes> filas(const MuestrasPorMes& meses, const UmbralesExcursion& umbrales,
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

// The excursions of the exported samples (time order, diagnostic codes and
// values an export leaves out skipped).
std::vector<Excursion> excursiones_exportadas(const std::vector<MuestraExportable>& muestras,
                                              const UmbralesExcursion& umbrales);

}  // namespace tarnel

#pragma once
// The few cell formats of an export workbook; owned by the workbook.

struct lxw_format;
struct lxw_workbook;

namespace tarnel {

struct FormatosLibro {
  // Every cell of the used range is centred both ways.
  lxw_format* centrado = nullptr;
  // Daily maxima and minima.
  lxw_format* numero = nullptr;
  // A local date and time ("dd/mm/yyyy hh:mm:ss").
  lxw_format* fecha_hora = nullptr;
  // Time and temperature of a rebuilt sample, in debug mode.
  lxw_format* corregido = nullptr;

  static FormatosLibro crear(lxw_workbook* libro);
};

}  // namespace tarnel

/*
 * Moves samples into nested year, month and day maps keyed by local date, caching the current
 * day's list between samples.
 */
#include "reports/agrupacion.h"

#include "foundations/time_texts.h"

namespace tarnel {

MuestrasPorAnio _agrupar(std::vector<MuestraExportable> muestras) {
  MuestrasPorAnio out;
  // Consecutive samples mostly share a day: look the day's list up only when it changes.
  std::vector<MuestraExportable>* dia_actual = nullptr;
  int anio_actual = 0;
  int mes_actual = 0;
  int numero_dia_actual = 0;
  for (auto& muestra : muestras) {
    const auto fecha = local_time(muestra.dato.get_timestamp_efectivo());
    if (!fecha) {
      continue;
    }
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become year 2024, month 1.
    const int anio = fecha->tm_year + 1900;
    const int mes = fecha->tm_mon + 1;
    const int dia = fecha->tm_mday;
    if (dia_actual == nullptr || anio != anio_actual || mes != mes_actual || dia != numero_dia_actual) {
      // The pointer survives later insertions because std::map does not relocate its elements.
      dia_actual = &out[anio][mes][dia];
      anio_actual = anio;
      mes_actual = mes;
      numero_dia_actual = dia;
    }
    dia_actual->push_back(std::move(muestra));
  }
  return out;
}

}  // namespace tarnel

#pragma once
// What a report says of one device and period, written out from what was
// read for it: the heading, the summary (the same figures as the workbook's
// "Resumen" sheet, from LecturasRegistro), the limits and alarm settings in
// force with every change, the chart, the excursions with what was done about
// them, the daily table of a period of at most 62 days, and the integrity of
// the record. Pure: no store, no database, no clock.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "alarms/ExcursionNumerada.h"
#include "alarms/TramosUmbrales.h"
#include "audit/Sellador.h"
#include "audit/VerificacionRegistro.h"
#include "informe/ContenidoInforme.h"
#include "informe/PeriodoInforme.h"
#include "reports/MuestraExportable.h"

namespace tarnel {

// Longest period with a row per day.
inline constexpr int DIAS_TABLA_DIARIA = 62;

struct IntegridadInforme {
  std::optional<CabezasSelladas> al_final;   // the newest seal before the period's end
  std::optional<CabezasSelladas> al_generar;  // the seal made for the report, else the newest
  std::optional<ResultadoVerificacion> verificacion;
  // Why the record was not checked (no database, a fault reading it).
  std::optional<std::string> sin_verificar;
};

struct DatosInforme {
  std::string nombre;
  std::string identificador;  // 12 digits
  bool con_humedad = false;
  PeriodoInforme periodo;
  // The whole record, prepared as an export prepares it: the figures need the
  // samples around the period (the step of its last one, the usual interval).
  std::vector<MuestraExportable> muestras;
  // The rules over time (the history, or the limits now).
  TramosUmbrales reglas;
  // The chart of the period, already reduced.
  GraficaInforme grafica;
  // The device's numbered excursions that overlap the period.
  std::vector<ExcursionNumerada> numeradas;
  IntegridadInforme integridad;
  std::int64_t generado = 0;
  std::string version;
  std::string equipo;
  std::string usuario;
  std::string zona;  // the time zone's name, "Europe/Madrid"
};

ContenidoInforme redactar_informe(const DatosInforme& datos);

// "Informe de temperatura" / "Informe de temperatura y humedad".
std::string titulo_informe(bool con_humedad);

}  // namespace tarnel

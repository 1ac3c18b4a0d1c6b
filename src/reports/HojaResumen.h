#pragma once
// The "Resumen" sheet of a yearly workbook, after the month sheets. A heading
// names the device, when the sheet was made and by which Tarnel; then one row
// per month with its count, extremes, mean, mean kinetic temperature, the
// minutes beyond each limit, the excursions that began in it (and the humidity
// extremes and mean of a temperature-and-humidity logger), the positions
// missing, the sensor diagnostic codes and the limits in force; below it, the
// excursions that touch the year, one per row, with what each does not know,
// its number and who acknowledged it. Times are Excel date-times.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "alarms/Excursion.h"
#include "alarms/ExcursionNumerada.h"
#include "alarms/TramosUmbrales.h"
#include "reports/FormatosLibro.h"
#include "reports/LecturasRegistro.h"

struct lxw_worksheet;

namespace tarnel {

struct FilaResumenMes {
  int mes = 0;
  CifrasPeriodo cifras;
  std::size_t excursiones = 0;  // that began in the month
  // The limits in force over the month's samples, oldest first.
  std::vector<UmbralesVigentes> reglas;
};

struct FilaResumenExcursion {
  Excursion excursion;
  // Seconds from its start to its end (UTC), or to the last sample while it lasts.
  std::int64_t segundos = 0;
  double minutos_sin_datos = 0;
  std::size_t errores_sensor = 0;
  // It began in an earlier year / goes on into a later one.
  std::optional<int> desde_anio;
  std::optional<int> continua_en_anio;
  // The number people answer for it by, and who did, when the program numbered it.
  std::optional<std::int64_t> numero;
  std::optional<Reconocimiento> reconocimiento;
};

struct CabeceraResumen {
  std::string nombre;
  std::string identificador;  // the 12-digit decimal text
  std::int64_t generado = 0;  // Unix seconds
  std::string version;        // "Tarnel 2.3.1"
};

class HojaResumen {
 public:
  static constexpr const char* NOMBRE = "Resumen";
  // The month table's header row (zero-based), below the heading.
  static constexpr unsigned FILA_CABECERA = 3;

  // One row per month of `anio` with exportable temperatures, ascending, each
  // month figured over the whole record (LecturasRegistro) by the rules in force.
  static std::vector<FilaResumenMes> filas(const std::map<std::int64_t, CifrasPeriodo>& por_mes, int anio,
                                           const std::vector<Excursion>& excursiones, const TramosUmbrales& reglas);
  // The excursions of the record that touch `anio`, with what the record does
  // not show inside each, and the number and acknowledgement of the one of
  // `numeradas` (the device's) that is the same excursion.
  static std::vector<FilaResumenExcursion> filas_excursiones(const LecturasRegistro& lecturas,
                                                             const std::vector<Excursion>& excursiones, int anio,
                                                             std::span<const ExcursionNumerada> numeradas = {});

  HojaResumen(lxw_worksheet* hoja, const FormatosLibro& formatos, bool con_humedad)
      : hoja_(hoja), formatos_(formatos), con_humedad_(con_humedad) {}
  // `cabezas`: lines printed below everything (the audit record's heads at the export).
  void escribir(const CabeceraResumen& cabecera, const std::vector<FilaResumenMes>& meses,
                const std::vector<FilaResumenExcursion>& excursiones,
                const std::vector<std::string>& cabezas = {}) const;

 private:
  void numero(unsigned fila, unsigned columna, double valor, bool decimales) const;
  void texto(unsigned fila, unsigned columna, const std::string& valor) const;
  void fecha_hora(unsigned fila, unsigned columna, std::int64_t unix_seconds) const;

  lxw_worksheet* hoja_;
  const FormatosLibro& formatos_;
  bool con_humedad_;
};

// "8.0ºC / 2.0ºC (histéresis 0.5ºC)", or several joined by "; ", each after
// the first with "desde {dd/mm/aaaa HH:MM}: " in front.
std::string texto_reglas(const std::vector<UmbralesVigentes>& reglas);

}  // namespace tarnel

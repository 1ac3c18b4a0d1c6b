#pragma once
// A device's record as its summary figures see it: the time, local date, raw
// temperature and humidity of each exported sample, read once. The "Resumen"
// sheet's months and the PDF report's period and days are all figured here, so
// that one month comes out the same in both.
//
// Rules of the figures:
//  - count, extremes, mean and mean kinetic temperature take the exportable
//    temperatures (no diagnostic code) as they are read (raw / 128 °C, not the
//    displayed hundredths); a sensor error is counted apart;
//  - each sample, a diagnostic code too, covers the time to the next sample of
//    the whole record, but never more than twice the usual interval around it
//    (the median of its neighbouring steps), so that a change of interval
//    within a year is counted as the logger sampled; the rest of the step is
//    time without data;
//  - a sample beyond the limit in force at its time (strictly above the high
//    one, strictly below the low one) counts beyond for the time it covers, in
//    the day and month that time falls in (split at local midnight);
//  - positions missing between the samples held count in the group of the
//    sample before them;
//  - humidity extremes and mean take every sample that has a humidity.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "alarms/Excursion.h"
#include "alarms/TramosUmbrales.h"
#include "reports/MuestraExportable.h"

namespace tarnel {

struct ExtremoCifra {
  double valor = 0;
  std::int64_t hora = 0;  // Unix seconds; the first of equal values in the record
  bool operator==(const ExtremoCifra&) const = default;
};

struct CifrasPeriodo {
  std::size_t muestras = 0;  // exportable temperatures
  std::int64_t primera = 0;  // Unix seconds of the earliest and latest of them
  std::int64_t ultima = 0;
  ExtremoCifra minima;
  ExtremoCifra maxima;
  double media = 0;
  double tcm = 0;
  double minutos_encima = 0;
  double minutos_debajo = 0;
  std::size_t errores_sensor = 0;
  std::int64_t posiciones_faltan = 0;
  std::optional<ExtremoCifra> hr_minima;
  std::optional<ExtremoCifra> hr_maxima;
  std::optional<double> hr_media;
};

class LecturasRegistro {
 public:
  struct Lectura {
    std::int64_t hora = 0;   // Unix seconds
    std::int32_t fecha = 0;  // local date as AAAAMMDD
    std::int32_t temperatura = 0;  // raw, 1/128 °C, or a diagnostic code
    bool exportable = false;       // a temperature the figures take
    std::optional<double> humedad;
    std::int64_t posicion = 0;
  };
  // The group a reading counts in; none: in none (it still ends the step of the reading before it).
  using Grupo = std::function<std::optional<std::int64_t>(const Lectura&)>;

  // The record's samples in position order, as an export prepares them; those
  // without a usable time or local date are left out.
  explicit LecturasRegistro(std::span<const MuestraExportable> muestras);

  const std::vector<Lectura>& lecturas() const { return lecturas_; }
  // The median step of the whole record, in seconds; 0 for fewer than two
  // exportable temperatures in increasing time.
  std::int64_t intervalo_habitual() const { return habitual_; }

  // The figures of each group that holds an exportable temperature or a sensor error.
  std::map<std::int64_t, CifrasPeriodo> cifras(const TramosUmbrales& reglas, const Grupo& grupo) const;
  // Every excursion of the record by the rules in force, oldest first, the last still open when it ends beyond.
  std::vector<Excursion> excursiones(const TramosUmbrales& reglas) const;
  // Minutes of [desde, hasta) that gaps in the record leave without data (see above).
  double minutos_sin_datos(std::int64_t desde, std::int64_t hasta) const;
  // Diagnostic codes in [desde, hasta).
  std::size_t errores_sensor(std::int64_t desde, std::int64_t hasta) const;

  // Groups by local month (AAAAMM) and by local date (AAAAMMDD).
  static std::optional<std::int64_t> por_mes(const Lectura& l) { return l.fecha / 100; }
  static std::optional<std::int64_t> por_dia(const Lectura& l) { return l.fecha; }

 private:
  // Seconds a reading covers: up to the next reading, within twice the usual interval around it.
  std::int64_t paso(std::size_t indice) const { return cubre_[indice]; }

  // The readings between two times, by time: indices into `orden_`.
  std::pair<std::size_t, std::size_t> entre(std::int64_t desde, std::int64_t hasta) const;

  std::vector<Lectura> lecturas_;
  // The readings' indices in time order.
  std::vector<std::size_t> orden_;
  // For each reading, the next one in time (size(): none).
  std::vector<std::size_t> siguiente_;
  std::vector<std::int64_t> cubre_;
  // Per reading, the positions missing after it.
  std::vector<std::int64_t> faltan_;
  std::int64_t habitual_ = 0;
};

// The rules the record is judged by: the device's history when it has one,
// else its limits and settings now, as if they had always held.
TramosUmbrales reglas_o_actuales(const TramosUmbrales& historial, std::int64_t alta, std::int64_t baja,
                                 const AjustesAlarma& ajustes);

}  // namespace tarnel

/*
 * Turns a device's samples into readings that can be totalled by period and searched by time. The
 * constructor does the shared work once: it filters the samples, keeps them in position order and
 * builds an index by time, along with the successor and the coverage of each reading. `faltan_`,
 * `siguiente_` and `cubre_` run parallel to `lecturas_`, while `orden_` lists its indices by time.
 * cifras() and excursiones() go through the readings by position; the queries over a time span go
 * through `orden_`.
 */
#include "reports/LecturasRegistro.h"

#include <algorithm>

#include "alarms/DetectorExcursiones.h"
#include "alarms/cobertura_muestras.h"
#include "alarms/TemperaturaCineticaMedia.h"
#include "foundations/readings.h"
#include "foundations/time_texts.h"
#include "reports/muestras_exportables.h"

namespace tarnel {

namespace {

// The local date of a time, converted once per day: a year of one-minute
// samples asks for it half a million times.
class FechaLocal {
 public:
  // The first second of the day `de` last answered for, when it could bound it.
  std::optional<std::int64_t> hasta() const { return hasta_ > desde_ ? std::optional(hasta_) : std::nullopt; }

  // The cached day is the half-open span from `desde_` to `hasta_`. Both start at 0, an empty
  // span, so the first call converts.
  std::optional<std::int32_t> de(std::int64_t hora) {
    if (hora >= desde_ && hora < hasta_) {
      return fecha_;
    }
    const auto t = local_time(hora);
    if (!t) {
      return std::nullopt;
    }
    const int anio = t->tm_year + 1900;
    const int mes = t->tm_mon + 1;
    const auto desde = local_to_unix(anio, mes, t->tm_mday);
    const auto hasta = local_to_unix(anio, mes, t->tm_mday + 1);
    // The date becomes one sortable number: 5 March 2024 is 20240305.
    fecha_ = anio * 10000 + mes * 100 + t->tm_mday;
    if (desde && hasta && *desde <= hora && hora < *hasta) {
      desde_ = *desde;
      hasta_ = *hasta;
    } else {
      desde_ = hasta_ = 0;  // a day the platform cannot bound: no shortcut
    }
    return fecha_;
  }

 private:
  std::int64_t desde_ = 0;
  std::int64_t hasta_ = 0;
  std::int32_t fecha_ = 0;
};

// Running sums that CifrasPeriodo has no place for; cifras() turns them into means and minutes
// once all readings are in.
struct Acumulado {
  CifrasPeriodo cifras;
  double suma = 0;
  TemperaturaCineticaMedia tcm;
  double segundos_encima = 0;
  double segundos_debajo = 0;
  std::size_t hr_n = 0;
  double hr_suma = 0;
};

// Strict comparisons keep the time of the first reading seen among equal extremes.
void anotar_extremo(std::optional<ExtremoCifra>& minimo, std::optional<ExtremoCifra>& maximo, double valor,
                    std::int64_t hora) {
  if (!minimo || valor < minimo->valor) {
    minimo = ExtremoCifra{valor, hora};
  }
  if (!maximo || valor > maximo->valor) {
    maximo = ExtremoCifra{valor, hora};
  }
}

}  // namespace

LecturasRegistro::LecturasRegistro(std::span<const MuestraExportable> muestras) {
  lecturas_.reserve(muestras.size());
  faltan_.reserve(muestras.size());
  FechaLocal fechas;
  std::optional<std::int64_t> posicion_anterior;
  for (const MuestraExportable& m : muestras) {
    const DatoT& d = m.dato;
    // Positions never held between two that are: in the group of the reading before.
    if (posicion_anterior && m.posicion > *posicion_anterior + 1 && !faltan_.empty()) {
      faltan_.back() += m.posicion - *posicion_anterior - 1;
    }
    // Updated before the filters below, so a sample they discard still counts as held. The maximum
    // keeps a lower or repeated position from opening a false gap.
    posicion_anterior = std::max(posicion_anterior.value_or(m.posicion), m.posicion);
    if (d.es_marca() || !d.tiene_timestamp_usable()) {
      continue;
    }
    const std::int64_t hora = d.get_timestamp_efectivo();
    const auto fecha = fechas.de(hora);
    if (!fecha) {
      continue;
    }
    Lectura l;
    l.hora = hora;
    l.fecha = *fecha;
    l.temperatura = d.temperatura;
    l.exportable = !_temperatura_no_exportable(d);
    l.posicion = m.posicion;
    if (!_humedad_no_exportable(d)) {
      l.humedad = d.humedad_float;
    }
    // A value the export leaves out (not a diagnostic code) is no reading at all.
    if (!l.exportable && !temperature_is_sensor_error(l.temperatura)) {
      // A usable humidity keeps the reading even though its temperature will be left out of the
      // figures.
      if (l.humedad) {
        lecturas_.push_back(l);
        faltan_.push_back(0);
      }
      continue;
    }
    lecturas_.push_back(l);
    faltan_.push_back(0);
  }
  // Readings come in position order, which is time order but for a reset clock.
  const std::size_t n = lecturas_.size();
  orden_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    orden_[i] = i;
  }
  const auto antes = [&](std::size_t a, std::size_t b) { return lecturas_[a].hora < lecturas_[b].hora; };
  // Mostly in order already: a year's merge sort is worth skipping when the clock was never reset.
  if (!std::is_sorted(orden_.begin(), orden_.end(), antes)) {
    // Stable, so readings with the same time stay in position order.
    std::stable_sort(orden_.begin(), orden_.end(), antes);
  }
  const std::vector<std::size_t>& orden = orden_;
  // The value n, one past the last index, means that no reading follows.
  siguiente_.assign(n, n);
  std::vector<std::int64_t> pasos(n > 0 ? n - 1 : 0);
  for (std::size_t k = 0; k + 1 < n; ++k) {
    siguiente_[orden[k]] = orden[k + 1];
    pasos[k] = lecturas_[orden[k + 1]].hora - lecturas_[orden[k]].hora;
  }
  std::vector<std::int64_t> horas(n);
  for (std::size_t k = 0; k < n; ++k) {
    horas[k] = lecturas_[orden[k]].hora;
  }
  const std::vector<std::int64_t> cubre = cobertura_muestras(horas);
  cubre_.assign(n, 0);
  // The coverage comes back by rank in time; this stores it by reading index, as the other
  // parallel vectors are.
  for (std::size_t k = 0; k < n; ++k) {
    cubre_[orden[k]] = cubre[k];
  }
  std::vector<std::int64_t> exportables;
  for (std::size_t k = 0; k + 1 < n; ++k) {
    // Zero steps, from repeated times, are left out, as are steps that touch a reading without an
    // exportable temperature.
    if (lecturas_[orden[k]].exportable && lecturas_[orden[k + 1]].exportable && pasos[k] > 0) {
      exportables.push_back(pasos[k]);
    }
  }
  if (!exportables.empty()) {
    // The median resists a few long gaps: steps of 60, 60, 60 and 600 give 60. With an even count
    // it is the upper of the middle two.
    const auto medio = exportables.begin() + static_cast<std::ptrdiff_t>(exportables.size() / 2);
    std::nth_element(exportables.begin(), medio, exportables.end());
    habitual_ = *medio;
  }
}

std::map<std::int64_t, CifrasPeriodo> LecturasRegistro::cifras(const TramosUmbrales& reglas,
                                                                const Grupo& grupo) const {
  std::map<std::int64_t, Acumulado> por_grupo;
  FechaLocal fechas;
  TramoEnCurso en_curso;
  for (std::size_t i = 0; i < lecturas_.size(); ++i) {
    const Lectura& l = lecturas_[i];
    const auto clave = grupo(l);
    if (!clave) {
      continue;
    }
    Acumulado& a = por_grupo[*clave];
    CifrasPeriodo& c = a.cifras;
    c.posiciones_faltan += faltan_[i];
    if (l.humedad) {
      anotar_extremo(c.hr_minima, c.hr_maxima, *l.humedad, l.hora);
      a.hr_suma += *l.humedad;
      ++a.hr_n;
    }
    if (!l.exportable) {
      if (temperature_is_sensor_error(l.temperatura)) {
        ++c.errores_sensor;
      }
      continue;
    }
    const double grados = static_cast<double>(l.temperatura) / 128.0;
    if (c.muestras == 0) {
      c.minima = c.maxima = ExtremoCifra{grados, l.hora};
      c.primera = c.ultima = l.hora;
    } else {
      if (grados < c.minima.valor) {
        c.minima = ExtremoCifra{grados, l.hora};
      }
      if (grados > c.maxima.valor) {
        c.maxima = ExtremoCifra{grados, l.hora};
      }
    }
    c.primera = std::min(c.primera, l.hora);
    c.ultima = std::max(c.ultima, l.hora);
    a.suma += grados;
    a.tcm.anadir(grados);
    ++c.muestras;
    if (!reglas.empty()) {
      const UmbralesVigentes& r = en_curso.en(reglas, l.hora);
      // A value equal to a limit is within it: with a high limit of 1024, 1024 does not count and
      // 1025 does.
      const bool encima = l.temperatura > r.alta;
      if (encima || l.temperatura < r.baja) {
        // What it covers past local midnight counts in the next day's group.
        for (std::int64_t t = l.hora, fin = l.hora + paso(i); t < fin;) {
          Lectura trozo = l;
          trozo.hora = t;
          const auto fecha = fechas.de(t);
          const auto manana = fecha ? fechas.hasta() : std::optional<std::int64_t>();
          const std::int64_t corte = manana && *manana > t ? std::min(fin, *manana) : fin;
          trozo.fecha = fecha.value_or(l.fecha);
          // A stretch that needs no cut reuses the key already found; otherwise `grupo` is asked
          // again with the date of the piece, and a piece it gives no key is not counted.
          if (const auto g = corte == fin && t == l.hora ? clave : grupo(trozo)) {
            Acumulado& destino = por_grupo[*g];
            (encima ? destino.segundos_encima : destino.segundos_debajo) += static_cast<double>(corte - t);
          }
          t = corte;
        }
      }
    }
  }
  std::map<std::int64_t, CifrasPeriodo> out;
  for (auto& [clave, a] : por_grupo) {
    CifrasPeriodo c = a.cifras;
    // Drops groups without a temperature or a sensor error, such as one created just by minutes
    // carried over midnight or by humidity alone.
    if (c.muestras == 0 && c.errores_sensor == 0) {
      continue;
    }
    if (c.muestras > 0) {
      c.media = a.suma / static_cast<double>(c.muestras);
      c.tcm = a.tcm.valor().value_or(c.media);
    }
    c.minutos_encima = a.segundos_encima / 60.0;
    c.minutos_debajo = a.segundos_debajo / 60.0;
    if (a.hr_n > 0) {
      c.hr_media = a.hr_suma / static_cast<double>(a.hr_n);
    }
    out.emplace(clave, c);
  }
  return out;
}

std::vector<Excursion> LecturasRegistro::excursiones(const TramosUmbrales& reglas) const {
  if (reglas.empty()) {
    return {};
  }
  std::vector<MuestraTemperatura> muestras;
  muestras.reserve(lecturas_.size());
  for (const Lectura& l : lecturas_) {
    if (l.exportable) {
      muestras.push_back({l.hora, l.temperatura});
    }
  }
  return detectar_excursiones(muestras, reglas);
}

// Returns ranks in `orden_`, not indices of `lecturas_`. A reading exactly at `desde` is in and
// one at `hasta` is out.
std::pair<std::size_t, std::size_t> LecturasRegistro::entre(std::int64_t desde, std::int64_t hasta) const {
  const auto antes = [&](std::size_t i, std::int64_t t) { return lecturas_[i].hora < t; };
  const auto primera = std::lower_bound(orden_.begin(), orden_.end(), desde, antes);
  const auto ultima = std::lower_bound(primera, orden_.end(), hasta, antes);
  return {static_cast<std::size_t>(primera - orden_.begin()), static_cast<std::size_t>(ultima - orden_.begin())};
}

// With readings at 0 and 3600 seconds, the first covering 600, the period 0 to 3600 lacks 3000
// seconds, or 50 minutes. Starting at 1200 it lacks 2400, or 40 minutes.
double LecturasRegistro::minutos_sin_datos(std::int64_t desde, std::int64_t hasta) const {
  if (hasta <= desde || orden_.empty()) {
    return 0;
  }
  // What each step leaves after the time its reading covers; the step that
  // reaches into the period from before it counts too.
  auto [primera, ultima] = entre(desde, hasta);
  primera = primera > 0 ? primera - 1 : 0;
  std::int64_t segundos = 0;
  for (std::size_t k = primera; k < ultima; ++k) {
    const std::size_t i = orden_[k];
    // After the last reading there is no step to measure, so nothing is added.
    if (siguiente_[i] >= lecturas_.size()) {
      continue;
    }
    const std::int64_t sin_datos_desde = std::max(lecturas_[i].hora + cubre_[i], desde);
    const std::int64_t sin_datos_hasta = std::min(lecturas_[siguiente_[i]].hora, hasta);
    segundos += std::max<std::int64_t>(0, sin_datos_hasta - sin_datos_desde);
  }
  return static_cast<double>(segundos) / 60.0;
}

std::size_t LecturasRegistro::errores_sensor(std::int64_t desde, std::int64_t hasta) const {
  const auto [primera, ultima] = entre(desde, hasta);
  std::size_t n = 0;
  for (std::size_t k = primera; k < ultima; ++k) {
    n += temperature_is_sensor_error(lecturas_[orden_[k]].temperatura) ? 1 : 0;
  }
  return n;
}

TramosUmbrales reglas_o_actuales(const TramosUmbrales& historial, std::int64_t alta, std::int64_t baja,
                                 const AjustesAlarma& ajustes) {
  if (!historial.empty()) {
    return historial;
  }
  // A single stretch from time 0 applies the given limits to the whole record when there is no
  // history.
  return TramosUmbrales({UmbralesVigentes{0, alta, baja, ajustes}});
}

}  // namespace tarnel

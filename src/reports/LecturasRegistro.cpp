#include "reports/LecturasRegistro.h"

#include <algorithm>

#include "alarms/DetectorExcursiones.h"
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

struct Acumulado {
  CifrasPeriodo cifras;
  double suma = 0;
  TemperaturaCineticaMedia tcm;
  double segundos_encima = 0;
  double segundos_debajo = 0;
  std::size_t hr_n = 0;
  double hr_suma = 0;
};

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
  FechaLocal fechas;
  for (const MuestraExportable& m : muestras) {
    const DatoT& d = m.dato;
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
    if (!_humedad_no_exportable(d)) {
      l.humedad = d.humedad_float;
    }
    lecturas_.push_back(l);
  }
  siguiente_.assign(lecturas_.size(), lecturas_.size());
  std::size_t proxima = lecturas_.size();
  for (std::size_t i = lecturas_.size(); i-- > 0;) {
    siguiente_[i] = proxima;
    if (lecturas_[i].exportable) {
      proxima = i;
    }
  }
  std::vector<std::int64_t> pasos;
  for (std::size_t i = 0; i < lecturas_.size(); ++i) {
    if (lecturas_[i].exportable && siguiente_[i] < lecturas_.size()) {
      if (const auto p = lecturas_[siguiente_[i]].hora - lecturas_[i].hora; p > 0) {
        pasos.push_back(p);
      }
    }
  }
  if (!pasos.empty()) {
    const auto medio = pasos.begin() + static_cast<std::ptrdiff_t>(pasos.size() / 2);
    std::nth_element(pasos.begin(), medio, pasos.end());
    habitual_ = *medio;
  }
}

std::int64_t LecturasRegistro::paso(std::size_t indice) const {
  if (siguiente_[indice] >= lecturas_.size()) {
    return 0;
  }
  const std::int64_t p = std::max<std::int64_t>(0, lecturas_[siguiente_[indice]].hora - lecturas_[indice].hora);
  return habitual_ > 0 && p >= 2 * habitual_ ? habitual_ : p;
}

std::map<std::int64_t, CifrasPeriodo> LecturasRegistro::cifras(const TramosUmbrales& reglas,
                                                                const Grupo& grupo) const {
  std::map<std::int64_t, Acumulado> por_grupo;
  for (std::size_t i = 0; i < lecturas_.size(); ++i) {
    const Lectura& l = lecturas_[i];
    const auto clave = grupo(l);
    if (!clave) {
      continue;
    }
    Acumulado& a = por_grupo[*clave];
    CifrasPeriodo& c = a.cifras;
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
    const double grados = temperature_to_precise_float(l.temperatura);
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
      const UmbralesVigentes& r = reglas.en(l.hora);
      if (l.temperatura > r.alta) {
        a.segundos_encima += static_cast<double>(paso(i));
      } else if (l.temperatura < r.baja) {
        a.segundos_debajo += static_cast<double>(paso(i));
      }
    }
  }
  std::map<std::int64_t, CifrasPeriodo> out;
  for (auto& [clave, a] : por_grupo) {
    CifrasPeriodo c = a.cifras;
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

double LecturasRegistro::minutos_sin_datos(std::int64_t desde, std::int64_t hasta) const {
  if (habitual_ <= 0 || hasta <= desde) {
    return 0;
  }
  // Readings come in position order, which is time order but for a reset clock: look at every step.
  std::int64_t segundos = 0;
  for (std::size_t i = 0; i < lecturas_.size(); ++i) {
    if (!lecturas_[i].exportable || siguiente_[i] >= lecturas_.size()) {
      continue;
    }
    const std::int64_t inicio = lecturas_[i].hora;
    const std::int64_t fin = lecturas_[siguiente_[i]].hora;
    if (fin - inicio < 2 * habitual_) {
      continue;
    }
    const std::int64_t sin_datos_desde = std::max(inicio + habitual_, desde);
    const std::int64_t sin_datos_hasta = std::min(fin, hasta);
    segundos += std::max<std::int64_t>(0, sin_datos_hasta - sin_datos_desde);
  }
  return static_cast<double>(segundos) / 60.0;
}

TramosUmbrales reglas_o_actuales(const TramosUmbrales& historial, std::int64_t alta, std::int64_t baja,
                                 const AjustesAlarma& ajustes) {
  if (!historial.empty()) {
    return historial;
  }
  return TramosUmbrales({UmbralesVigentes{0, alta, baja, ajustes}});
}

}  // namespace tarnel

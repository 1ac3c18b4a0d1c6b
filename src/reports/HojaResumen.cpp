#include "reports/HojaResumen.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "alarms/TemperaturaCineticaMedia.h"
#include "foundations/readings.h"
#include "foundations/time_texts.h"
#include "reports/muestras_exportables.h"

namespace tarnel {

namespace {

constexpr double ANCHO_COLUMNA = 12;
constexpr double ANCHO_FECHA = 21;
constexpr double ANCHO_MINUTOS = 19;

void comprobar(lxw_error error) {
  if (error != LXW_NO_ERROR) {
    throw std::runtime_error(std::string("No se pudo escribir la hoja «") + HojaResumen::NOMBRE +
                             "» del libro Excel: " + lxw_strerror(error));
  }
}

std::string nombre_mes(int mes) {
  const char digitos[2] = {static_cast<char>('0' + mes / 10), static_cast<char>('0' + mes % 10)};
  return "Mes" + std::string(digitos, 2);
}

struct Acumulado {
  std::size_t n = 0;
  double minima = 0;
  double maxima = 0;
  double suma = 0;
  TemperaturaCineticaMedia tcm;
  double segundos_encima = 0;
  double segundos_debajo = 0;
  std::size_t hr_n = 0;
  double hr_minima = 0;
  double hr_maxima = 0;
  double hr_suma = 0;
};

struct Lectura {
  int mes;
  std::int64_t hora;
  std::int64_t raw;
};

// The median step between consecutive samples: the logger's usual interval.
std::int64_t intervalo_habitual(const std::vector<Lectura>& lecturas) {
  std::vector<std::int64_t> pasos;
  for (std::size_t i = 1; i < lecturas.size(); ++i) {
    if (const auto paso = lecturas[i].hora - lecturas[i - 1].hora; paso > 0) {
      pasos.push_back(paso);
    }
  }
  if (pasos.empty()) {
    return 0;
  }
  const auto medio = pasos.begin() + static_cast<std::ptrdiff_t>(pasos.size() / 2);
  std::nth_element(pasos.begin(), medio, pasos.end());
  return *medio;
}

}  // namespace

std::vector<Excursion> excursiones_exportadas(const std::vector<MuestraExportable>& muestras,
                                              const UmbralesExcursion& umbrales) {
  DetectorExcursiones detector(umbrales);
  std::vector<Excursion> todas;
  for (const MuestraExportable& m : muestras) {
    if (!m.dato.tiene_temperatura_exportable()) {
      continue;
    }
    if (const auto t = muestra_temperatura(m.dato)) {
      if (auto cerrada = detector.anadir(*t)) {
        todas.push_back(*cerrada);
      }
    }
  }
  if (detector.abierta()) {
    todas.push_back(*detector.abierta());
  }
  return todas;
}

std::vector<FilaResumenMes> HojaResumen::filas(const MuestrasPorMes& meses, const UmbralesExcursion& umbrales,
                                               const std::vector<Excursion>& excursiones) {
  std::map<int, Acumulado> por_mes;
  std::vector<Lectura> lecturas;
  for (const auto& [mes, dias] : meses) {
    for (const auto& [dia, muestras] : dias) {
      for (const MuestraExportable& m : muestras) {
        const DatoT& d = m.dato;
        if (!_humedad_no_exportable(d)) {
          Acumulado& a = por_mes[mes];
          a.hr_minima = a.hr_n == 0 ? d.humedad_float : std::min(a.hr_minima, d.humedad_float);
          a.hr_maxima = a.hr_n == 0 ? d.humedad_float : std::max(a.hr_maxima, d.humedad_float);
          a.hr_suma += d.humedad_float;
          ++a.hr_n;
        }
        if (_temperatura_no_exportable(d)) {
          continue;
        }
        const double grados = temperature_to_precise_float(d.temperatura);
        Acumulado& a = por_mes[mes];
        a.minima = a.n == 0 ? grados : std::min(a.minima, grados);
        a.maxima = a.n == 0 ? grados : std::max(a.maxima, grados);
        a.suma += grados;
        a.tcm.anadir(grados);
        ++a.n;
        lecturas.push_back({mes, d.get_timestamp_efectivo(), d.temperatura});
      }
    }
  }
  const std::int64_t habitual = intervalo_habitual(lecturas);
  for (std::size_t i = 0; i + 1 < lecturas.size(); ++i) {
    const Lectura& l = lecturas[i];
    std::int64_t paso = std::max<std::int64_t>(0, lecturas[i + 1].hora - l.hora);
    if (habitual > 0 && paso >= 2 * habitual) {
      paso = habitual;
    }
    if (l.raw > umbrales.alta) {
      por_mes[l.mes].segundos_encima += static_cast<double>(paso);
    } else if (l.raw < umbrales.baja) {
      por_mes[l.mes].segundos_debajo += static_cast<double>(paso);
    }
  }
  std::vector<FilaResumenMes> out;
  for (const auto& [mes, a] : por_mes) {
    if (a.n == 0) {
      continue;
    }
    FilaResumenMes f;
    f.mes = mes;
    f.muestras = a.n;
    f.minima = a.minima;
    f.maxima = a.maxima;
    f.media = a.suma / static_cast<double>(a.n);
    f.tcm = a.tcm.valor().value_or(f.media);
    f.minutos_encima = a.segundos_encima / 60.0;
    f.minutos_debajo = a.segundos_debajo / 60.0;
    f.excursiones =
        static_cast<std::size_t>(std::count_if(excursiones.begin(), excursiones.end(), [&](const Excursion& e) {
          const auto t = local_time(e.inicio);
          return t && t->tm_mon + 1 == f.mes;
        }));
    if (a.hr_n > 0) {
      f.hr_minima = a.hr_minima;
      f.hr_maxima = a.hr_maxima;
      f.hr_media = a.hr_suma / static_cast<double>(a.hr_n);
    }
    out.push_back(f);
  }
  return out;
}

void HojaResumen::numero(unsigned fila, unsigned columna, double valor, bool decimales) const {
  comprobar(worksheet_write_number(hoja_, fila, static_cast<lxw_col_t>(columna), valor,
                                   decimales ? formatos_.numero : formatos_.centrado));
}

void HojaResumen::texto(unsigned fila, unsigned columna, const std::string& valor) const {
  comprobar(worksheet_write_string(hoja_, fila, static_cast<lxw_col_t>(columna), valor.c_str(), formatos_.centrado));
}

void HojaResumen::escribir(const std::vector<FilaResumenMes>& filas, const std::vector<Excursion>& excursiones,
                           const std::vector<std::string>& cabezas) const {
  std::vector<const char*> cabecera = {
      "Mes", "Muestras", "Mín", "Máx", "Media", "TCM", "Minutos por encima", "Minutos por debajo", "Excursiones"};
  if (con_humedad_) {
    cabecera.insert(cabecera.end(), {"HR Mín", "HR Máx", "HR Media"});
  }
  // Columns A and B also hold the listing's start and end times below.
  for (std::size_t c = 0; c < cabecera.size(); ++c) {
    const double ancho = c < 2 ? ANCHO_FECHA : c == 6 || c == 7 ? ANCHO_MINUTOS : ANCHO_COLUMNA;
    worksheet_set_column(hoja_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), ancho, formatos_.centrado);
  }
  unsigned fila = 0;
  for (std::size_t c = 0; c < cabecera.size(); ++c) {
    texto(fila, static_cast<unsigned>(c), cabecera[c]);
  }
  for (const FilaResumenMes& f : filas) {
    ++fila;
    texto(fila, 0, nombre_mes(f.mes));
    numero(fila, 1, static_cast<double>(f.muestras), false);
    numero(fila, 2, f.minima, true);
    numero(fila, 3, f.maxima, true);
    numero(fila, 4, f.media, true);
    numero(fila, 5, f.tcm, true);
    numero(fila, 6, f.minutos_encima, false);
    numero(fila, 7, f.minutos_debajo, false);
    numero(fila, 8, static_cast<double>(f.excursiones), false);
    if (con_humedad_ && f.hr_minima) {
      numero(fila, 9, *f.hr_minima, true);
      numero(fila, 10, *f.hr_maxima, true);
      numero(fila, 11, *f.hr_media, true);
    }
  }
  fila += 2;
  const std::vector<const char*> lista = {"Inicio", "Fin", "Duración (min)", "Tipo", "Extremo"};
  for (std::size_t c = 0; c < lista.size(); ++c) {
    texto(fila, static_cast<unsigned>(c), lista[c]);
  }
  for (const Excursion& e : excursiones) {
    ++fila;
    texto(fila, 0, timestamp_to_string(e.inicio));
    if (e.fin) {
      texto(fila, 1, timestamp_to_string(*e.fin));
      const std::int64_t minutos = (*e.fin - e.inicio) / 60;  // whole minutes
      numero(fila, 2, static_cast<double>(minutos), false);
    }
    texto(fila, 3, std::string(nombre_tipo_excursion(e.tipo)));
    numero(fila, 4, temperature_to_precise_float(e.extremo), true);
  }
  if (!cabezas.empty()) {
    ++fila;
  }
  for (const std::string& linea : cabezas) {
    ++fila;
    texto(fila, 0, linea);
  }
}

}  // namespace tarnel

#include "reports/HojaResumen.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "foundations/readings.h"
#include "foundations/time_texts.h"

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

}  // namespace

std::vector<FilaResumenMes> HojaResumen::filas(const std::map<std::int64_t, CifrasPeriodo>& por_mes, int anio,
                                               const std::vector<Excursion>& excursiones) {
  std::vector<FilaResumenMes> out;
  for (auto it = por_mes.lower_bound(anio * 100LL + 1); it != por_mes.end() && it->first <= anio * 100LL + 12; ++it) {
    if (it->second.muestras == 0) {
      continue;
    }
    FilaResumenMes f;
    f.mes = static_cast<int>(it->first % 100);
    f.cifras = it->second;
    f.excursiones =
        static_cast<std::size_t>(std::count_if(excursiones.begin(), excursiones.end(), [&](const Excursion& e) {
          const auto t = local_time(e.inicio);
          return t && t->tm_year + 1900 == anio && t->tm_mon + 1 == f.mes;
        }));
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
    const CifrasPeriodo& c = f.cifras;
    ++fila;
    texto(fila, 0, nombre_mes(f.mes));
    numero(fila, 1, static_cast<double>(c.muestras), false);
    numero(fila, 2, c.minima.valor, true);
    numero(fila, 3, c.maxima.valor, true);
    numero(fila, 4, c.media, true);
    numero(fila, 5, c.tcm, true);
    numero(fila, 6, c.minutos_encima, false);
    numero(fila, 7, c.minutos_debajo, false);
    numero(fila, 8, static_cast<double>(f.excursiones), false);
    if (con_humedad_ && c.hr_minima) {
      numero(fila, 9, c.hr_minima->valor, true);
      numero(fila, 10, c.hr_maxima->valor, true);
      numero(fila, 11, *c.hr_media, true);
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

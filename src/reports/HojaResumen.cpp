/*
 * Figures and writes the yearly summary sheet in two stages. The static methods turn monthly
 * figures, detected excursions and numbered excursions into plain rows without touching the
 * workbook; escribir() then lays those rows out from top to bottom. Numbered excursions are
 * matched to the record's by time, separately for each side of the limits. Temperatures and limits
 * arrive in 128ths of a degree and become degrees only when a cell is written. A cell that
 * libxlsxwriter refuses ends the writing with an exception.
 */
#include "reports/HojaResumen.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

#include "alarms/textos_reconocimiento.h"
#include "foundations/hora_con_desfase.h"
#include "foundations/time_texts.h"

namespace tarnel {

namespace {

constexpr double ANCHO_COLUMNA = 12;
constexpr double ANCHO_FECHA = 21;
constexpr double ANCHO_MINUTOS = 19;
constexpr double ANCHO_REGLAS = 60;

void comprobar(lxw_error error) {
  if (error != LXW_NO_ERROR) {
    throw std::runtime_error(std::string("No se pudo escribir la hoja «") + HojaResumen::NOMBRE +
                             "» del libro Excel: " + lxw_strerror(error));
  }
}

// Two digits keep the names equally long: 3 gives "Mes03" and 12 gives "Mes12". It holds for 0 to
// 99, as each digit is made by hand.
std::string nombre_mes(int mes) {
  const char digitos[2] = {static_cast<char>('0' + mes / 10), static_cast<char>('0' + mes % 10)};
  return "Mes" + std::string(digitos, 2);
}

// The note of an excursion row: the years it spans beyond this one, and the
// offset of a time inside the hour a daylight-saving change repeats.
std::string nota(const FilaResumenExcursion& f) {
  std::vector<std::string> partes;
  if (f.desde_anio) {
    partes.push_back("desde " + std::to_string(*f.desde_anio));
  }
  if (f.continua_en_anio) {
    partes.push_back("continúa en " + std::to_string(*f.continua_en_anio));
  }
  const Excursion& e = f.excursion;
  // In the repeated hour one clock reading stands for two instants, so the offset is what tells
  // them apart. An excursion still in progress has no end and adds nothing for it.
  for (const auto& [nombre, t] : {std::pair<const char*, std::optional<std::int64_t>>{"inicio", e.inicio},
                                  std::pair<const char*, std::optional<std::int64_t>>{"fin", e.fin}}) {
    if (t && hora_repetida(*t)) {
      partes.push_back(std::string(nombre) + " " + format_local_time(*t, "%H:%M").value_or("") + " (" +
                       texto_desfase(*desfase_utc(*t)) + ")");
    }
  }
  std::string texto;
  for (const std::string& p : partes) {
    texto += (texto.empty() ? "" : "; ") + p;
  }
  return texto;
}

// The numbered excursions of one side by their start in the record (where the
// check-ins saw it first otherwise), to find the one an excursion of the
// record is: the one starting when it does, or else one whose time overlaps
// it (the check-ins may see its start a sample apart). A side's excursions do
// not overlap one another, so the neighbours of its start are enough.
class NumeradasDeUnLado {
 public:
  // Keeps pointers into `numeradas`, so that storage must outlive this object.
  NumeradasDeUnLado(std::span<const ExcursionNumerada> numeradas, ClaseExcursion clase) {
    for (const ExcursionNumerada& n : numeradas) {
      if (n.clase == clase) {
        por_inicio_.emplace_back(n.registro.value_or(n.tramo()), &n);
      }
    }
    // la_de() searches by bisection and needs this order.
    std::sort(por_inicio_.begin(), por_inicio_.end(),
              [](const auto& a, const auto& b) { return a.first.inicio < b.first.inicio; });
  }

  // With numbered excursions at 100-200 and 300-400, one at 150-250 gets the first, since 200 is
  // not before 150. One at 250-320 gets the second, as the first had ended and 300 falls inside
  // it. One at 210-290 gets null. An equal start wins before any overlap is tried.
  const ExcursionNumerada* la_de(const Excursion& e) const {
    const auto desde = std::lower_bound(por_inicio_.begin(), por_inicio_.end(), e.inicio,
                                        [](const auto& a, std::int64_t inicio) { return a.first.inicio < inicio; });
    if (desde != por_inicio_.end() && desde->first.inicio == e.inicio) {
      return desde->second;
    }
    // One that began before it and had not ended, or else the first that begins inside it.
    if (desde != por_inicio_.begin()) {
      const auto& antes = *std::prev(desde);
      // A missing end counts as still lasting, so it reaches any later start; ends that just touch
      // also match.
      if (!antes.first.fin || *antes.first.fin >= e.inicio) {
        return antes.second;
      }
    }
    if (desde != por_inicio_.end() && (!e.fin || desde->first.inicio <= *e.fin)) {
      return desde->second;
    }
    return nullptr;
  }

 private:
  std::vector<std::pair<TramoExcursion, const ExcursionNumerada*>> por_inicio_;
};

}  // namespace

// The first rule goes without its date, so a period under a single rule reads as the bare limits.
// An empty list gives an empty text.
std::string texto_reglas(const std::vector<UmbralesVigentes>& reglas) {
  std::string texto;
  for (std::size_t i = 0; i < reglas.size(); ++i) {
    if (i > 0) {
      texto += "; desde " + texto_hora_minuto(reglas[i].desde) + ": ";
    }
    texto += reglas[i].texto();
  }
  return texto;
}

std::vector<FilaResumenMes> HojaResumen::filas(const std::map<std::int64_t, CifrasPeriodo>& por_mes, int anio,
                                               const std::vector<Excursion>& excursiones,
                                               const TramosUmbrales& reglas) {
  std::vector<FilaResumenMes> out;
  // Each start converted once for all twelve months: a harsh year lists thousands.
  std::array<std::size_t, 13> empezadas{};
  for (const Excursion& e : excursiones) {
    if (const auto t = local_time(e.inicio); t && t->tm_year + 1900 == anio) {
      ++empezadas[static_cast<std::size_t>(t->tm_mon) + 1];
    }
  }
  // Keys are year times 100 plus month: 2024 covers 202401 to 202412, and the ordered map lets the
  // loop begin at the first and stop after the last.
  for (auto it = por_mes.lower_bound(anio * 100LL + 1); it != por_mes.end() && it->first <= anio * 100LL + 12; ++it) {
    // A month can be in the map with sensor errors alone; it has no extremes or mean to show, so
    // it gets no row.
    if (it->second.muestras == 0) {
      continue;
    }
    FilaResumenMes f;
    f.mes = static_cast<int>(it->first % 100);
    f.cifras = it->second;
    f.excursiones = empezadas[static_cast<std::size_t>(f.mes)];
    if (!reglas.empty()) {
      f.reglas = reglas.entre(f.cifras.primera, f.cifras.ultima + 1);
    }
    out.push_back(f);
  }
  return out;
}

std::vector<FilaResumenExcursion> HojaResumen::filas_excursiones(const LecturasRegistro& lecturas,
                                                                 const std::vector<Excursion>& excursiones, int anio,
                                                                 std::span<const ExcursionNumerada> numeradas) {
  std::vector<FilaResumenExcursion> out;
  const NumeradasDeUnLado altas(numeradas, ClaseExcursion::alta);
  const NumeradasDeUnLado bajas(numeradas, ClaseExcursion::baja);
  // The year is the half-open span between two local New Years. If either cannot be converted the
  // list comes back empty.
  const auto desde_anio = local_to_unix(anio, 1, 1);
  const auto hasta_anio = local_to_unix(anio + 1, 1, 1);
  if (!desde_anio || !hasta_anio) {
    return out;
  }
  // Stands in for the end of an excursion still in progress. The maximum is taken over all
  // readings because after a clock reset the last position need not hold the latest time.
  std::int64_t ultima = 0;
  for (const auto& l : lecturas.lecturas()) {
    if (l.exportable) {
      ultima = std::max(ultima, l.hora);
    }
  }
  for (const Excursion& e : excursiones) {
    const std::int64_t fin = e.fin.value_or(ultima);
    // Any overlap is enough. An excursion from 28 December 2023 to 2 January 2024 is listed in
    // both years: in 2023 with `continua_en_anio` 2024, in 2024 with `desde_anio` 2023.
    if (e.inicio >= *hasta_anio || fin < *desde_anio) {
      continue;
    }
    FilaResumenExcursion f;
    f.excursion = e;
    // The duration and the counts below cover the whole excursion, not just its part inside the
    // year; the note tells the reader when it spans more.
    f.segundos = fin - e.inicio;
    f.minutos_sin_datos = lecturas.minutos_sin_datos(e.inicio, fin);
    f.errores_sensor = lecturas.errores_sensor(e.inicio, fin);
    if (e.inicio < *desde_anio) {
      if (const auto t = local_time(e.inicio)) {
        f.desde_anio = t->tm_year + 1900;
      }
    }
    if (fin >= *hasta_anio) {
      f.continua_en_anio = anio + 1;
    }
    if (const ExcursionNumerada* n = (e.tipo == TipoExcursion::alta ? altas : bajas).la_de(e)) {
      f.numero = n->numero;
      f.reconocimiento = n->reconocimiento;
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

// An unconvertible time leaves the cell unwritten. The C calendar counts years from 1900 and
// months from 0, hence both corrections.
void HojaResumen::fecha_hora(unsigned fila, unsigned columna, std::int64_t unix_seconds) const {
  const auto t = local_time(unix_seconds);
  if (!t) {
    return;
  }
  lxw_datetime fecha{t->tm_year + 1900, t->tm_mon + 1, t->tm_mday, t->tm_hour, t->tm_min,
                     static_cast<double>(t->tm_sec)};
  comprobar(worksheet_write_datetime(hoja_, fila, static_cast<lxw_col_t>(columna), &fecha, formatos_.fecha_hora));
}

void HojaResumen::escribir(const CabeceraResumen& cabecera, const std::vector<FilaResumenMes>& meses,
                           const std::vector<FilaResumenExcursion>& excursiones,
                           const std::vector<std::string>& cabezas) const {
  texto(0, 0, "Resumen de " + cabecera.nombre + " (" + cabecera.identificador + ")");
  texto(1, 0, "Generado el " + timestamp_to_string(cabecera.generado) + " con " + cabecera.version);

  // The order here fixes the column numbers used in the month loop, so a title and its cell must
  // move together.
  std::vector<const char*> titulos = {
      "Mes", "Muestras", "Mín", "Máx", "Media", "TCM", "Minutos por encima", "Minutos por debajo", "Excursiones"};
  if (con_humedad_) {
    titulos.insert(titulos.end(), {"HR Mín", "HR Máx", "HR Media"});
  }
  // Taken before the last three titles are added: 9 without humidity, 12 with it. The month rows
  // place their final cells from it, so they line up in both layouts.
  const auto col_faltan = static_cast<unsigned>(titulos.size());
  titulos.insert(titulos.end(), {"Posiciones que faltan", "Errores de sensor", "Umbrales (alto / bajo)"});
  // Columns A and B also hold the listing's start and end times below.
  for (std::size_t c = 0; c < titulos.size(); ++c) {
    const double ancho = c < 2                                  ? ANCHO_FECHA
                         : c == 6 || c == 7 || c >= col_faltan ? ANCHO_MINUTOS
                                                                : ANCHO_COLUMNA;
    // The last column takes the widest setting, since it holds the rules text, which grows with
    // each change of limits.
    worksheet_set_column(hoja_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                         c + 1 == titulos.size() ? ANCHO_REGLAS : ancho, formatos_.centrado);
  }
  unsigned fila = FILA_CABECERA;
  for (std::size_t c = 0; c < titulos.size(); ++c) {
    texto(fila, static_cast<unsigned>(c), titulos[c]);
  }
  for (const FilaResumenMes& f : meses) {
    ++fila;
    texto(fila, 0, nombre_mes(f.mes));
    const CifrasPeriodo& c = f.cifras;
    numero(fila, 1, static_cast<double>(c.muestras), false);
    numero(fila, 2, c.minima.valor, true);
    numero(fila, 3, c.maxima.valor, true);
    numero(fila, 4, c.media, true);
    numero(fila, 5, c.tcm, true);
    numero(fila, 6, c.minutos_encima, false);
    numero(fila, 7, c.minutos_debajo, false);
    numero(fila, 8, static_cast<double>(f.excursiones), false);
    // The maximum and the mean are read unchecked because LecturasRegistro::cifras() fills them
    // whenever it fills the minimum. A month without humidity readings leaves these cells blank.
    if (con_humedad_ && c.hr_minima) {
      numero(fila, 9, c.hr_minima->valor, true);
      numero(fila, 10, c.hr_maxima->valor, true);
      numero(fila, 11, *c.hr_media, true);
    }
    numero(fila, col_faltan, static_cast<double>(c.posiciones_faltan), false);
    numero(fila, col_faltan + 1, static_cast<double>(c.errores_sensor), false);
    texto(fila, col_faltan + 2, texto_reglas(f.reglas));
  }
  // Leaves one blank row between the tables: twelve months fill rows 4 to 15 and this header lands
  // on 17, counting from zero.
  fila += 2;
  // This table shares the columns, and therefore the widths, of the one above. Its order must
  // match the column numbers written in the loop below.
  const std::vector<const char*> lista = {"Inicio",  "Fin",    "Duración (min)", "Tipo", "Extremo",
                                          "Umbral", "Minutos sin muestras", "Errores de sensor", "Nota",
                                          "Nº", "Reconocimiento"};
  for (std::size_t c = 0; c < lista.size(); ++c) {
    texto(fila, static_cast<unsigned>(c), lista[c]);
  }
  for (const FilaResumenExcursion& f : excursiones) {
    const Excursion& e = f.excursion;
    ++fila;
    fecha_hora(fila, 0, e.inicio);
    if (e.fin) {
      fecha_hora(fila, 1, *e.fin);
    } else {
      texto(fila, 1, "en curso");
    }
    // The division drops the remainder, so 119 seconds show as 1 minute and 59 as 0.
    const std::int64_t minutos = f.segundos / 60;  // whole minutes, from UTC
    numero(fila, 2, static_cast<double>(minutos), false);
    texto(fila, 3, std::string(nombre_tipo_excursion(e.tipo)));
    // 1024 in 128ths is written as 8.00 degrees.
    numero(fila, 4, static_cast<double>(e.extremo) / 128.0, true);
    if (e.umbral) {
      numero(fila, 5, static_cast<double>(*e.umbral) / 128.0, true);
    }
    numero(fila, 6, f.minutos_sin_datos, false);
    numero(fila, 7, static_cast<double>(f.errores_sensor), false);
    if (const std::string n = nota(f); !n.empty()) {
      texto(fila, 8, n);
    }
    if (f.numero) {
      numero(fila, 9, static_cast<double>(*f.numero), false);
    }
    // As the window says it: one cell, as a year of door openings lists thousands.
    texto(fila, 10, texto_estado_reconocimiento(f.reconocimiento));
  }
  // One blank row sets these lines apart, added only when there are some.
  if (!cabezas.empty()) {
    ++fila;
  }
  for (const std::string& linea : cabezas) {
    ++fila;
    texto(fila, 0, linea);
  }
}

}  // namespace tarnel

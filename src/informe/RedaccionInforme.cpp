/*
 * Composes a report's heading fields, texts, tables and chart from one device's data; nothing is
 * drawn here. Redaccion works out the period's figures and the excursions once, when it is built,
 * and redactar then adds the sections in reading order. Excursions are computed over all the
 * samples given and afterwards filtered by overlap with the period, so one that began earlier
 * still appears. Their numbers and acknowledgements come separately, in d.numeradas, and are
 * matched by class and time.
 */
#include "informe/RedaccionInforme.h"

#include <algorithm>
#include <cmath>

#include "alarms/textos_alarma.h"
#include "audit/Sello.h"
#include "foundations/hora_con_desfase.h"
#include "foundations/readings.h"
#include "foundations/text.h"
#include "foundations/time_texts.h"
#include "reports/LecturasRegistro.h"

namespace tarnel {

namespace {

constexpr const char* SIN_DATO = "—";

std::string grados(double valor) { return texto_dos_decimales(valor) + " °C"; }

std::string grados_raw(std::int64_t raw) { return grados(temperature_to_precise_float(raw)); }

std::string porcentaje(double valor) { return texto_dos_decimales(valor) + " %"; }

// As the workbook's cells show minutes: whole ones bare, others with two decimals.
std::string minutos(double valor) {
  const double redondo = std::round(valor);
  // The tolerance absorbs the rounding left by sums of fractions: 14.9999999999 is shown as 15.
  return std::abs(valor - redondo) < 1e-9 ? std::to_string(static_cast<std::int64_t>(redondo))
                                          : texto_dos_decimales(valor);
}

std::string intervalo(std::int64_t segundos) {
  return segundos < 60 ? std::to_string(segundos) + " s" : texto_duracion(segundos);
}

std::string extremo_con_hora(const std::string& valor, std::int64_t hora) {
  return valor + " el " + texto_hora_minuto(hora);
}

std::string desfase(std::int64_t hora) {
  const auto d = desfase_utc(hora);
  return d ? "UTC" + texto_desfase(*d) : std::string("UTC desconocido");
}

// Names both offsets when the clocks change within the period: in Madrid, March begins one hour
// ahead of UTC and ends two hours ahead.
std::string texto_zona(const DatosInforme& d) {
  const std::string al_inicio = desfase(d.periodo.inicio());
  // The end is the midnight after the period, so one second less falls on its last day.
  const std::string al_final = desfase(d.periodo.fin() - 1);
  std::string texto = d.zona.empty() ? std::string("hora local") : d.zona;
  if (al_inicio == al_final) {
    return texto + " (" + al_inicio + ")";
  }
  return texto + " (" + al_inicio + " al empezar, " + al_final + " al terminar)";
}

// Without a seal, `sin_sello` becomes the only line, so the field is not left blank.
std::vector<std::string> lineas_sello(const std::optional<CabezasSelladas>& sello, const char* sin_sello) {
  return sello ? lineas_impresas(*sello) : std::vector<std::string>{sin_sello};
}

std::string unir(const std::vector<std::string>& lineas) {
  std::string out;
  for (const auto& l : lineas) {
    out += (out.empty() ? "" : "\n") + l;
  }
  return out;
}

// Both stretches leave their end out: an excursion that ends just as the period starts, or starts
// just as it ends, does not overlap. One still open is taken to last until the period's end.
bool solapa(std::int64_t desde, std::optional<std::int64_t> hasta, const PeriodoInforme& p) {
  return desde < p.fin() && hasta.value_or(p.fin()) > p.inicio();
}

// The excursions computed here have no number, so the numbered one is found by equal class and
// overlapping time, without asking for the same start. An open end counts as later than any time.
// The first match in the list wins, and there may be none. The pointer leads into `numeradas`,
// which must outlive its use.
const ExcursionNumerada* numerada_de(const std::vector<ExcursionNumerada>& numeradas, const Excursion& e) {
  const ClaseExcursion clase = clase_de(e.tipo);
  for (const ExcursionNumerada& n : numeradas) {
    const TramoExcursion t = n.tramo();
    const std::int64_t fin_e = e.fin.value_or(INT64_MAX);
    const std::int64_t fin_n = t.fin.value_or(INT64_MAX);
    if (n.clase == clase && t.inicio < fin_e && e.inicio < fin_n) {
      return &n;
    }
  }
  return nullptr;
}

// The period's figures, as one group; none without a sample in it.
std::optional<CifrasPeriodo> del_periodo(const LecturasRegistro& lecturas, const DatosInforme& d) {
  // The function given names the group of each sample, or nothing to leave it out. Here the whole
  // period is one group, under key 0; `diaria` uses the same call with one group for each day.
  const auto cifras = lecturas.cifras(d.reglas, [&](const LecturasRegistro::Lectura& l) {
    return d.periodo.contiene(l.hora) ? std::optional<std::int64_t>(0) : std::nullopt;
  });
  const auto it = cifras.find(0);
  return it == cifras.end() ? std::nullopt : std::optional(it->second);
}

class Redaccion {
 public:
  explicit Redaccion(const DatosInforme& d)
      : d_(d), lecturas_(d.muestras), periodo_(del_periodo(lecturas_, d)), excursiones_(lecturas_.excursiones(d.reglas)) {}

  ContenidoInforme redactar() {
    ContenidoInforme c;
    c.titulo = titulo_informe(d_.con_humedad);
    c.dispositivo = d_.nombre;
    c.identificador = d_.identificador;
    c.desde = d_.periodo.desde().iso();
    c.hasta = d_.periodo.hasta().iso();
    c.generado = d_.generado;
    // These fields are kept apart from the blocks: the PDF puts them on the first page, under the
    // title and before the first section.
    c.cabecera = {
        {"Dispositivo", d_.nombre},
        {"Identificador", d_.identificador},
        {"Tipo", d_.con_humedad ? "Temperatura y humedad" : "Temperatura"},
        {"Periodo", d_.periodo.texto() + " (" + std::to_string(d_.periodo.dias()) +
                        (d_.periodo.dias() == 1 ? " día)" : " días)")},
        {"Zona horaria", texto_zona(d_)},
        {"Generado", timestamp_to_string(d_.generado)},
        {"Versión de Tarnel", d_.version},
        {"Equipo", d_.equipo},
        {"Usuario", d_.usuario},
    };
    resumen(c);
    limites(c);
    c.bloques.push_back(BloqueInforme::seccion("Gráfica del periodo"));
    c.bloques.push_back(BloqueInforme::de_grafica(grafica()));
    lista_excursiones(c);
    // The table takes a row for each day, so longer periods go without it.
    if (d_.periodo.dias() <= DIAS_TABLA_DIARIA) {
      diaria(c);
    }
    integridad(c);
    return c;
  }

 private:
  void resumen(ContenidoInforme& c) const {
    c.bloques.push_back(BloqueInforme::seccion("Resumen"));
    // The figures further down need at least one temperature. A period with nothing but sensor
    // errors still says how many there were.
    if (!periodo_ || periodo_->muestras == 0) {
      c.bloques.push_back(BloqueInforme::parrafo("Ninguna temperatura registrada en el periodo."));
      if (periodo_ && periodo_->errores_sensor > 0) {
        c.bloques.push_back(BloqueInforme::de_campos(
            {{"Errores de sensor", group_thousands(static_cast<std::int64_t>(periodo_->errores_sensor))}}));
      }
      return;
    }
    const CifrasPeriodo& f = *periodo_;
    const std::int64_t habitual = lecturas_.intervalo_habitual();
    // A sensor error counts as registered, so a failed reading is not reported as a missing one.
    const auto registradas = static_cast<std::int64_t>(f.muestras + f.errores_sensor);
    // Expected from the period's start (or the record's, when later) to its end (or the report's time).
    std::int64_t esperadas = registradas;
    if (habitual > 0 && !lecturas_.lecturas().empty()) {
      std::int64_t primera_del_registro = lecturas_.lecturas().front().hora;
      for (const auto& l : lecturas_.lecturas()) {
        primera_del_registro = std::min(primera_del_registro, l.hora);
      }
      const std::int64_t desde = std::max(d_.periodo.inicio(), primera_del_registro);
      // The last sample's time plus one keeps that sample inside the stretch even if it is later
      // than the report's own time.
      const std::int64_t hasta = std::min(d_.periodo.fin(), std::max(d_.generado, f.ultima + 1));
      // Rounded up, because a sample is due at the very start: 3601 s at one every 600 s give
      // (3601 + 599) / 600 = 7, those at 0, 600 and so on to 3600.
      esperadas = hasta > desde ? (hasta - desde + habitual - 1) / habitual : 0;
    }
    // A device that sent more than expected gives 0, not a negative number.
    const std::int64_t faltan = std::max<std::int64_t>(0, esperadas - registradas);
    // Only those that began within the period: the table of excursions can have more rows, as it
    // also takes those that were already under way.
    const auto empezadas = std::count_if(excursiones_.begin(), excursiones_.end(),
                                         [&](const Excursion& e) { return d_.periodo.contiene(e.inicio); });
    CamposInforme campos = {
        {"Primera muestra", texto_hora_minuto(f.primera)},
        {"Última muestra", texto_hora_minuto(f.ultima)},
        {"Muestras esperadas", group_thousands(esperadas)},
        {"Muestras registradas", group_thousands(registradas)},
        {"Muestras que faltan", group_thousands(faltan)},
        {"Intervalo habitual", habitual > 0 ? intervalo(habitual) : SIN_DATO},
        {"Temperatura mínima", extremo_con_hora(grados(f.minima.valor), f.minima.hora)},
        {"Temperatura máxima", extremo_con_hora(grados(f.maxima.valor), f.maxima.hora)},
        {"Temperatura media", grados(f.media)},
        {"Temperatura cinética media", grados(f.tcm) + " (ΔH/R = 10000 K)"},
        {"Minutos por encima del límite alto", minutos(f.minutos_encima)},
        {"Minutos por debajo del límite bajo", minutos(f.minutos_debajo)},
        {"Excursiones iniciadas en el periodo", std::to_string(empezadas)},
        {"Errores de sensor", group_thousands(static_cast<std::int64_t>(f.errores_sensor))},
    };
    if (d_.con_humedad) {
      // The minimum answers for all three figures: the maximum and the mean are read without a
      // test of their own, so they must be set together with it.
      if (f.hr_minima) {
        campos.emplace_back("Humedad mínima", extremo_con_hora(porcentaje(f.hr_minima->valor), f.hr_minima->hora));
        campos.emplace_back("Humedad máxima", extremo_con_hora(porcentaje(f.hr_maxima->valor), f.hr_maxima->hora));
        campos.emplace_back("Humedad media", porcentaje(*f.hr_media));
      } else {
        campos.emplace_back("Humedad", "ninguna lectura en el periodo");
      }
    }
    c.bloques.push_back(BloqueInforme::de_campos(std::move(campos)));
  }

  void limites(ContenidoInforme& c) const {
    c.bloques.push_back(BloqueInforme::seccion("Límites y avisos"));
    // One row for each set of limits in force at some time in the period, the one it opens with
    // included.
    const auto vigentes = d_.reglas.entre(d_.periodo.inicio(), d_.periodo.fin());
    std::vector<std::vector<std::string>> filas;
    for (const UmbralesVigentes& r : vigentes) {
      std::string desde;
      // The set in force at the opening may be much older than the period, so its row says so. A
      // start of 0 stands for the beginning of the record and is put in words, as it would
      // otherwise be printed as a date in 1970.
      if (r.desde <= d_.periodo.inicio()) {
        desde = (r.desde == 0 ? std::string("inicio del registro") : texto_hora_minuto(r.desde)) +
                " (en vigor al empezar)";
      } else {
        desde = texto_hora_minuto(r.desde);
      }
      // A repeat of 0 minutes is written as "cada lectura", since "0 min" would not tell the
      // reader that.
      filas.push_back({desde, grados_raw(r.alta), grados_raw(r.baja), grados_raw(r.ajustes.histeresis_raw()),
                       std::to_string(r.ajustes.retardo_min) + " min",
                       r.ajustes.repetir_min == 0 ? std::string("cada lectura")
                                                  : std::to_string(r.ajustes.repetir_min) + " min"});
    }
    c.bloques.push_back(BloqueInforme::tabla(
        {"Desde", "Límite alto", "Límite bajo", "Histéresis", "Avisar tras", "Repetir cada"}, {3.6, 1.3, 1.3, 1.3, 1.3, 1.4},
        std::move(filas)));
    // The first set is what the period opens with, not a change: three sets make two changes. The
    // test for an empty list keeps the unsigned subtraction from wrapping round.
    const std::size_t cambios = vigentes.empty() ? 0 : vigentes.size() - 1;
    c.bloques.push_back(BloqueInforme::parrafo(
        cambios == 0 ? std::string("Sin cambios en el periodo.")
                     : std::to_string(cambios) + (cambios == 1 ? " cambio en el periodo" : " cambios en el periodo") +
                           ": cada muestra se juzga con los límites en vigor cuando se registró."));
  }

  // The chart as the window draws it, but with the limits in force at the
  // period's end and the excursions shaded as this report lists them (each
  // sample judged by the rules of its time).
  GraficaInforme grafica() const {
    // A copy, since the limits and the shading are replaced below and the data given must stay as
    // it is.
    GraficaInforme g = d_.grafica;
    if (!d_.reglas.empty()) {
      // Asked for the last second of the period: limits that come into force at the closing
      // midnight belong to the next one.
      const UmbralesVigentes& r = d_.reglas.en(d_.periodo.fin() - 1);
      g.sujeto.alta = r.alta;
      g.sujeto.baja = r.baja;
    }
    // The excursions that came with the chart are dropped, or both sets would be shaded.
    g.serie.excursions.clear();
    const auto& lecturas = lecturas_.lecturas();
    for (const Excursion& e : excursiones_) {
      if (!solapa(e.inicio, e.fin, d_.periodo)) {
        continue;
      }
      // From its first sample to its last one beyond, the one that ended it left out.
      std::int64_t ultima = e.inicio;
      // A binary search, so the readings must be in order of time.
      const auto desde = std::lower_bound(lecturas.begin(), lecturas.end(), e.inicio,
                                          [](const LecturasRegistro::Lectura& l, std::int64_t t) { return l.hora < t; });
      // With exportable samples at 100, 160 and 220 and an excursion that ends at 220, the shading
      // goes from 100 to 160. Without an exportable one in between it stays at the start.
      for (auto it = desde; it != lecturas.end() && it->hora < e.fin.value_or(INT64_MAX); ++it) {
        if (it->exportable) {
          ultima = std::max(ultima, it->hora);
        }
      }
      g.serie.excursions.push_back({e.inicio, ultima, e.tipo == TipoExcursion::alta});
    }
    return g;
  }

  // Fills two tables in one pass: each excursion that overlaps the period, and the acknowledgement
  // of those that have one. The number links the two. Start and end are shown in full, not cut to
  // the period.
  void lista_excursiones(ContenidoInforme& c) const {
    c.bloques.push_back(BloqueInforme::seccion("Excursiones"));
    std::vector<std::vector<std::string>> filas;
    std::vector<std::vector<std::string>> reconocimientos;
    for (const Excursion& e : excursiones_) {
      if (!solapa(e.inicio, e.fin, d_.periodo)) {
        continue;
      }
      const UmbralesVigentes& r = d_.reglas.en(e.inicio);
      // The threshold kept with the excursion comes first; without it, the limit in force when the
      // excursion began is shown, not today's.
      const std::int64_t umbral = e.umbral.value_or(e.tipo == TipoExcursion::alta ? r.alta : r.baja);
      // One still open is measured up to the time of the report, for its duration as well as for
      // its minutes without data.
      const std::int64_t hasta = e.fin.value_or(d_.generado);
      const ExcursionNumerada* n = numerada_de(d_.numeradas, e);
      std::string reconocida = SIN_DATO;
      // Three outcomes: "Sí" with an acknowledgement, "No" for a numbered excursion without one,
      // and a dash when no numbered excursion matches, as nothing is known of it then.
      if (n != nullptr && n->reconocimiento) {
        const Reconocimiento& k = *n->reconocimiento;
        reconocida = "Sí";
        reconocimientos.push_back({std::to_string(n->numero), k.nombre, texto_hora_minuto(k.hora),
                                   k.origen == OrigenReconocimiento::telegram ? "Telegram" : "Ventana",
                                   k.comentario.empty() ? std::string(SIN_DATO) : k.comentario});
      } else if (n != nullptr) {
        reconocida = "No";
      }
      // The minutes without data are rounded down to whole ones, so 2.9 is shown as 2.
      filas.push_back({n != nullptr ? std::to_string(n->numero) : std::string(SIN_DATO),
                       (e.tipo == TipoExcursion::alta ? "> " : "< ") + grados_raw(umbral),
                       texto_hora_minuto(e.inicio), e.fin ? texto_hora_minuto(*e.fin) : std::string("en curso"),
                       texto_duracion(e.duracion_s(d_.generado)), grados_raw(e.extremo),
                       minutos(std::floor(lecturas_.minutos_sin_datos(e.inicio, hasta))), reconocida});
    }
    // Leaving here loses no acknowledgement: those are collected only along with a row.
    if (filas.empty()) {
      c.bloques.push_back(BloqueInforme::parrafo("Ninguna excursión en el periodo."));
      return;
    }
    c.bloques.push_back(BloqueInforme::tabla(
        {"Nº", "Límite", "Inicio", "Fin", "Duración", "Extremo", "Min. sin datos", "Reconocida"},
        {0.7, 1.3, 2.2, 2.2, 1.4, 1.3, 1.1, 1.2}, std::move(filas)));
    if (!reconocimientos.empty()) {
      c.bloques.push_back(BloqueInforme::seccion("Reconocimientos"));
      c.bloques.push_back(BloqueInforme::tabla({"Nº", "Por", "Fecha y hora", "Vía", "Comentario"},
                                               {0.7, 2.2, 2.0, 1.2, 5.3}, std::move(reconocimientos)));
    }
  }

  void diaria(ContenidoInforme& c) const {
    c.bloques.push_back(BloqueInforme::seccion("Resumen diario"));
    // The group is the sample's `fecha`, which must hold the local date as a single number,
    // 20250331 for 31 March 2025, because the search below builds its key that way.
    const auto dias = lecturas_.cifras(d_.reglas, [&](const LecturasRegistro::Lectura& l) {
      return d_.periodo.contiene(l.hora) ? std::optional<std::int64_t>(l.fecha) : std::nullopt;
    });
    std::vector<std::vector<std::string>> filas;
    for (int i = 0; i < d_.periodo.dias(); ++i) {
      const FechaInforme& a = d_.periodo.desde();
      // The day may run past the month's end: 30 March plus 3 is day 33, which local_to_unix has
      // to carry over to 2 April. Noon is used because clock changes happen around midnight or in
      // the early hours, and would not move it to another date.
      const auto dia = fecha_local(local_to_unix(a.anio, a.mes, a.dia + i, 12).value_or(0));
      if (!dia) {
        continue;
      }
      const auto it = dias.find(dia->anio * 10000 + dia->mes * 100 + dia->dia);
      // A day without a temperature keeps its row, with 0 and dashes, so that the gap is seen. One
      // with nothing but sensor errors looks the same.
      if (it == dias.end() || it->second.muestras == 0) {
        filas.push_back({dia->texto(), "0", SIN_DATO, SIN_DATO, SIN_DATO, SIN_DATO});
        continue;
      }
      const CifrasPeriodo& f = it->second;
      // The minutes above the high limit and below the low one are added into a single figure; the
      // summary gives them apart.
      filas.push_back({dia->texto(), group_thousands(static_cast<std::int64_t>(f.muestras)),
                       texto_dos_decimales(f.minima.valor), texto_dos_decimales(f.maxima.valor),
                       texto_dos_decimales(f.media), minutos(f.minutos_encima + f.minutos_debajo)});
    }
    c.bloques.push_back(BloqueInforme::tabla(
        {"Fecha", "Muestras", "Mín (°C)", "Máx (°C)", "Media (°C)", "Minutos fuera de límites"},
        {1.4, 1, 1, 1, 1, 1.6}, std::move(filas)));
  }

  // Prints the sealed heads at two moments, the period's end and the making of the report, and
  // then the result of the check.
  void integridad(ContenidoInforme& c) const {
    const IntegridadInforme& i = d_.integridad;
    c.bloques.push_back(BloqueInforme::seccion("Integridad del registro"));
    std::string verificacion;
    // Without a result the field says "No comprobado" and why, so that a record nobody checked
    // does not pass for a verified one.
    if (i.verificacion) {
      verificacion = unir(i.verificacion->lineas());
    } else {
      verificacion = "No comprobado: " + i.sin_verificar.value_or("sin registro de auditoría");
    }
    c.bloques.push_back(BloqueInforme::de_campos({
        {"Cabezas al final del periodo", unir(lineas_sello(i.al_final, "Ningún sello anterior al final del periodo"))},
        {"Cabezas al generar el informe", unir(lineas_sello(i.al_generar, "Ningún sello"))},
        {"Comprobación del registro", verificacion},
    }));
    c.bloques.push_back(BloqueInforme::parrafo(
        "Tarnel anota en su registro de auditoría la generación de este informe y cada firma, con el SHA-256 del "
        "fichero; «tarnel-exportar --verificar-informe FICHERO.pdf» dice si un fichero es uno de ellos, sin cambios."));
  }

  const DatosInforme& d_;
  // Must stay declared before the two members below: members are initialised in the order of their
  // declaration, and both are computed from this one.
  const LecturasRegistro lecturas_;
  const std::optional<CifrasPeriodo> periodo_;
  const std::vector<Excursion> excursiones_;
};

}  // namespace

std::string titulo_informe(bool con_humedad) {
  return con_humedad ? "Informe de temperatura y humedad" : "Informe de temperatura";
}

// The Redaccion lasts for this call only, so `datos` need not be kept for its sake afterwards.
ContenidoInforme redactar_informe(const DatosInforme& datos) { return Redaccion(datos).redactar(); }

}  // namespace tarnel

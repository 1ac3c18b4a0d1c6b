/*
 * Checks local calendar dates and makes report periods of them. The other factories only choose
 * two dates and leave the rest to `de`, which validates them, finds the local midnights that bound
 * the period and counts its days. The end is exclusive, so two adjoining periods share a bound but
 * no second.
 */
#include "informe/PeriodoInforme.h"

#include <charconv>
#include <stdexcept>

#include "foundations/time_texts.h"

namespace tarnel {

namespace {

// For 0 to 99 only: a larger number would not give two digits.
std::string dos(int n) { return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10); }

std::string cuatro(int n) { return dos(n / 100) + dos(n % 100); }

int dias_del_mes(int anio, int mes) {
  static constexpr int DIAS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // With 0 days, ultimo_dia gives a day 0 for such a month, which `de` turns down.
  if (mes < 1 || mes > 12) {
    return 0;
  }
  // 2000 is a leap year and 2100 is not: both divide by 100, but only 2000 by 400.
  const bool bisiesto = (anio % 4 == 0 && anio % 100 != 0) || anio % 400 == 0;
  return mes == 2 && bisiesto ? 29 : DIAS[mes - 1];
}

bool existe(const FechaInforme& f) {
  return f.anio >= 1970 && f.anio <= 9999 && f.mes >= 1 && f.mes <= 12 && f.dia >= 1 &&
         f.dia <= dias_del_mes(f.anio, f.mes);
}

std::optional<FechaInforme> leer_iso(std::string_view texto) {
  if (texto.size() != 10 || texto[4] != '-' || texto[7] != '-') {
    return std::nullopt;
  }
  FechaInforme f;
  const auto numero = [&](std::size_t desde, std::size_t largo, int& valor) {
    const char* inicio = texto.data() + desde;
    const auto [fin, error] = std::from_chars(inicio, inicio + largo, valor);
    // from_chars stops at the first character that does not belong to the number: "3a" gives 3
    // without an error, so the whole field must have been read.
    return error == std::errc() && fin == inicio + largo;
  };
  if (!numero(0, 4, f.anio) || !numero(5, 2, f.mes) || !numero(8, 2, f.dia) || !existe(f)) {
    return std::nullopt;
  }
  return f;
}

FechaInforme ultimo_dia(int anio, int mes) { return {anio, mes, dias_del_mes(anio, mes)}; }

}  // namespace

std::string FechaInforme::iso() const { return cuatro(anio) + "-" + dos(mes) + "-" + dos(dia); }

std::string FechaInforme::texto() const { return dos(dia) + "/" + dos(mes) + "/" + cuatro(anio); }

std::optional<FechaInforme> fecha_local(std::int64_t hora) {
  const auto t = local_time(hora);
  if (!t) {
    return std::nullopt;
  }
  return FechaInforme{t->tm_year + 1900, t->tm_mon + 1, t->tm_mday};
}

std::optional<PeriodoInforme> PeriodoInforme::de(FechaInforme desde, FechaInforme hasta) {
  if (!existe(desde) || !existe(hasta) || hasta < desde) {
    return std::nullopt;
  }
  const auto inicio = local_to_unix(desde.anio, desde.mes, desde.dia);
  // The day after the last can be 32 March, which local_to_unix has to carry over to 1 April.
  const auto fin = local_to_unix(hasta.anio, hasta.mes, hasta.dia + 1);
  if (!inicio || !fin) {
    return std::nullopt;
  }
  PeriodoInforme p;
  p.desde_ = desde;
  p.hasta_ = hasta;
  p.inicio_ = *inicio;
  p.fin_ = *fin;
  // Whole days between the two local noons: a 23 or 25 hour day is still one.
  const auto mediodia_desde = local_to_unix(desde.anio, desde.mes, desde.dia, 12);
  const auto mediodia_hasta = local_to_unix(hasta.anio, hasta.mes, hasta.dia, 12);
  // Half a day, 43200 s, is added to round to the nearest day. From 1 to 31 March with an hour
  // lost, the noons are 2588400 s apart: that still gives 30, and 31 with the first day.
  p.dias_ = mediodia_desde && mediodia_hasta
                ? static_cast<int>((*mediodia_hasta - *mediodia_desde + 43200) / 86400) + 1
                : static_cast<int>((*fin - *inicio + 43200) / 86400);
  return p;
}

PeriodoInforme PeriodoInforme::mes(int anio, int mes) {
  // Needs a month from 1 to 12 and a year from 1970 to 9999, as the result is taken without a
  // test.
  return *de({anio, mes, 1}, ultimo_dia(anio, mes));
}

PeriodoInforme PeriodoInforme::mes_anterior(std::int64_t ahora) {
  const FechaInforme hoy = fecha_local(ahora).value_or(FechaInforme{1970, 1, 1});
  return hoy.mes == 1 ? mes(hoy.anio - 1, 12) : mes(hoy.anio, hoy.mes - 1);
}

// Runs to the midnight after today, so its end lies beyond `ahora`.
PeriodoInforme PeriodoInforme::mes_en_curso(std::int64_t ahora) {
  const FechaInforme hoy = fecha_local(ahora).value_or(FechaInforme{1970, 1, 1});
  return *de({hoy.anio, hoy.mes, 1}, hoy);
}

PeriodoInforme PeriodoInforme::de_textos(std::string_view desde, std::string_view hasta, std::int64_t ahora) {
  if (desde.empty() && hasta.empty()) {
    return mes_anterior(ahora);
  }
  const auto leer = [](std::string_view texto, const char* opcion) {
    const auto f = leer_iso(texto);
    if (!f) {
      throw std::invalid_argument(std::string(opcion) + ": «" + std::string(texto) +
                                  "» no es una fecha AAAA-MM-DD");
    }
    return *f;
  };
  const FechaInforme d = desde.empty() ? FechaInforme{} : leer(desde, "--desde");
  const FechaInforme h = hasta.empty() ? FechaInforme{} : leer(hasta, "--hasta");
  // With only --hasta 2025-03-10 the period is 1 to 10 March; with only --desde 2025-03-10 it is
  // 10 to 31 March.
  const FechaInforme primero = desde.empty() ? FechaInforme{h.anio, h.mes, 1} : d;
  const FechaInforme ultimo = hasta.empty() ? ultimo_dia(d.anio, d.mes) : h;
  const auto periodo = de(primero, ultimo);
  if (!periodo) {
    throw std::invalid_argument("el periodo empieza el " + primero.texto() + ", después de su último día, el " +
                                ultimo.texto());
  }
  return *periodo;
}

bool PeriodoInforme::es_mes() const {
  // An empty period is not a month: its first day is 0.
  return desde_.dia == 1 && hasta_ == ultimo_dia(desde_.anio, desde_.mes);
}

std::string PeriodoInforme::texto() const { return desde_.texto() + " – " + hasta_.texto(); }

std::string PeriodoInforme::nombre_fichero(const std::string& base) const {
  return base + " - " + desde_.iso() + " a " + hasta_.iso() + ".pdf";
}

}  // namespace tarnel

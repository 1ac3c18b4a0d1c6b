/*
 * Works out the local offset from UTC by reading the local calendar fields back as if they were
 * UTC, and uses it to find wall times that occur twice. texto_hora_minuto formats the minute, asks
 * hora_repetida, and appends the offset only for a repeated time.
 */
#include "foundations/hora_con_desfase.h"

#include <array>

#include "foundations/time_texts.h"

namespace tarnel {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
std::int64_t dias_desde_epoca(std::int64_t anio, unsigned mes, unsigned dia) {
  // The year is counted from March, which puts the leap day last and keeps the month formula below
  // free of leap cases: 1 March gives day 0, 1 January day 306.
  anio -= mes <= 2 ? 1 : 0;
  const std::int64_t era = (anio >= 0 ? anio : anio - 399) / 400;
  const auto anio_era = static_cast<unsigned>(anio - era * 400);
  const unsigned dia_anio = (153 * (mes > 2 ? mes - 3 : mes + 9) + 2) / 5 + dia - 1;
  const unsigned dia_era = anio_era * 365 + anio_era / 4 - anio_era / 100 + dia_anio;
  return era * 146097 + static_cast<std::int64_t>(dia_era) - 719468;
}

}  // namespace

std::optional<std::int64_t> desfase_utc(std::int64_t unix_seconds) {
  const auto tm = local_time(unix_seconds);
  if (!tm) {
    return std::nullopt;
  }
  const std::int64_t dias =
      dias_desde_epoca(tm->tm_year + 1900LL, static_cast<unsigned>(tm->tm_mon + 1), static_cast<unsigned>(tm->tm_mday));
  const std::int64_t pared = dias * 86400 + tm->tm_hour * 3600LL + tm->tm_min * 60LL + tm->tm_sec;
  return pared - unix_seconds;
}

bool hora_repetida(std::int64_t unix_seconds) {
  const auto propio = desfase_utc(unix_seconds);
  if (!propio) {
    return false;
  }
  // The other instant with this wall time lies one offset change away; the
  // offsets a day earlier and later are the candidates.
  for (const std::int64_t cerca : std::array{unix_seconds - 86400, unix_seconds + 86400}) {
    const auto otro = desfase_utc(cerca);
    if (!otro || *otro == *propio) {
      continue;
    }
    // With offsets 7200 now and 3600 a day later, the first 02:30 has its twin 3600 s ahead, where
    // the offset is indeed 3600. When clocks go forward the candidate's offset does not match, so
    // nothing is repeated.
    const std::int64_t gemelo = unix_seconds + (*propio - *otro);
    if (desfase_utc(gemelo) == otro) {
      return true;
    }
  }
  return false;
}

std::string texto_desfase(std::int64_t segundos) {
  const char signo = segundos < 0 ? '-' : '+';
  // Dividing the magnitude keeps the sign out of the digits: -12600 gives 210 minutes, "-03:30".
  const std::int64_t minutos = (segundos < 0 ? -segundos : segundos) / 60;
  const auto dos = [](std::int64_t v) {
    return std::string{static_cast<char>('0' + (v / 10) % 10), static_cast<char>('0' + v % 10)};
  };
  return std::string(1, signo) + dos(minutos / 60) + ":" + dos(minutos % 60);
}

std::string texto_hora_minuto(std::int64_t unix_seconds) {
  std::string texto = format_local_time(unix_seconds, "%d/%m/%Y %H:%M").value_or("");
  if (!texto.empty() && hora_repetida(unix_seconds)) {
    // hora_repetida is true only if desfase_utc had a value for this instant, so the dereference
    // has one.
    texto += " (" + texto_desfase(*desfase_utc(unix_seconds)) + ")";
  }
  return texto;
}

}  // namespace tarnel

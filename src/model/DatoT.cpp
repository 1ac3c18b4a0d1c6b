/*
 * Builds a reading from a flash record or from live values, then derives its texts and validity
 * answers. Both builders keep the raw integers and compute the floating-point values from them.
 * The time flags set while decoding a record decide which time get_timestamp_efectivo returns, and
 * so what get_timestamp_string shows.
 */
#include "model/DatoT.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "foundations/constants.h"
#include "foundations/readings.h"
#include "foundations/time_texts.h"

namespace tarnel {

DatoT DatoT::from_bytes(ByteView record, bool incluye_humedad) {
  DatoT d;
  d.temperatura = static_cast<std::int32_t>(from_signed(record.first(std::min<std::size_t>(2, record.size()))));
  std::size_t time_offset = TAM_DATO_TEMPERATURA;
  // A record too short for the humidity layout is read as temperature followed directly by time,
  // even when humidity was asked for.
  if (incluye_humedad && record.size() >= static_cast<std::size_t>(TAM_BQ_MEM_TEMP_HUM)) {
    d.humedad = static_cast<std::int32_t>(from_unsigned(record.subspan(2, 2)));
    d.humedad_float = humedad_to_float(d.humedad);
    d.tiene_humedad_flag = d.humedad != HUMEDAD_SIN_DATO;
    time_offset = TAM_DATO_TEMP_HUM;
  }
  // A truncated record yields the time bytes that remain, or an empty view, so nothing is read
  // past its end.
  const auto time_bytes = time_offset < record.size()
                              ? record.subspan(time_offset, std::min<std::size_t>(4, record.size() - time_offset))
                              : ByteView{};
  d.timestamp = timestamp_from_bytes(time_bytes);
  d.timestamp_marca_nuevo_periodo = d.timestamp == -2;
  // Every time but "none" is trusted here; the tree withdraws trust from clocks never set.
  d.timestamp_real = !d.timestamp_marca_nuevo_periodo && d.timestamp != -1;
  d.temperatura_float = temperature_to_float(d.temperatura);
  return d;
}

DatoT DatoT::actual(std::int64_t temperatura_raw, std::int64_t humedad_raw) {
  DatoT d;
  d.temperatura = static_cast<std::int32_t>(temperatura_raw);
  // With timestamp_real left false, the effective time is 0, so tiene_timestamp_usable is false
  // for a live reading.
  d.timestamp = 0;
  d.humedad = static_cast<std::int32_t>(humedad_raw);
  d.humedad_float = humedad_to_float(humedad_raw);
  d.tiene_humedad_flag = humedad_raw != HUMEDAD_SIN_DATO;
  d.temperatura_float = temperature_to_float(temperatura_raw);
  return d;
}

void DatoT::derivar_flotantes_no_finitos() {
  if (!std::isfinite(temperatura_float)) {
    temperatura_float = temperature_to_float(temperatura);
  }
  // NaN is the stored form of "no humidity": only then is it kept.
  if (!std::isfinite(humedad_float)) {
    humedad_float = humedad_to_float(humedad);
  }
}

bool DatoT::tiene_temperatura_exportable() const {
  // Raw values that old firmware and damaged files use for "no temperature".
  constexpr std::array<std::int64_t, 4> RAW_INVALIDAS = {-65535, -65534, 65535, 65534};
  // Raw -65536 / 128 gives this value; testing the float also catches a stored one whose raw
  // number differs.
  constexpr double TEMPERATURA_INVALIDA_C = -512.0;
  return !temperature_is_sensor_error(temperatura) && temperatura_float != TEMPERATURA_INVALIDA_C &&
         std::find(RAW_INVALIDAS.begin(), RAW_INVALIDAS.end(), temperatura) == RAW_INVALIDAS.end();
}

std::string DatoT::get_temperatura_string() const { return temperature_to_string(temperatura); }

std::string DatoT::get_temperatura_debug_string() const { return temperature_sensor_error_to_string(temperatura); }

// Empty text stands for no humidity; Dispositivo::set_ultima_lectura then keeps the humidity it
// had.
std::string DatoT::get_humedad_string() const {
  if (!tiene_humedad_flag || humedad == HUMEDAD_SIN_DATO || !std::isfinite(humedad_float)) {
    return "";
  }
  return texto_decimal_corto(humedad_float) + "%";
}

std::string DatoT::get_timestamp_string() const { return timestamp_to_string(get_timestamp_efectivo()); }

// Judges the raw time, so an interpolated timestamp_calculado changes nothing. With anio 2025, a
// local tm_year of 124 means 2024 and gives true.
bool DatoT::es_anterior_a(int anio) const {
  if (timestamp <= 0) {
    return true;
  }
  const auto tm = local_time(timestamp);
  // A time the calendar cannot place is as untrustworthy as one from before the year.
  return !tm || tm->tm_year + 1900 < anio;
}

}  // namespace tarnel

#pragma once
// One reading: a sample record from a logger's flash, or the live reading that
// every packet carries. Raw values are kept as sent; numbers derive from them.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "foundations/byte_helpers.h"
#include "foundations/readings.h"

namespace tarnel {

class DatoT {
 public:
  double temperatura_float = 0.0;
  double humedad_float = std::numeric_limits<double>::quiet_NaN();
  // Raw time in Unix seconds; -1 none, -2 new-period mark, 0 for a live reading.
  std::int64_t timestamp = -1;
  std::optional<std::int64_t> timestamp_calculado;
  // Raw temperature in 1/128 °C (stored files may hold values beyond 16 bits).
  std::int32_t temperatura = 0;
  // Raw humidity in 0.01 %; 65535 means none.
  std::int32_t humedad = 65535;
  bool timestamp_real = false;
  bool tiene_humedad_flag = false;
  bool timestamp_marca_nuevo_periodo = false;

  // One sample record (6 bytes, or 8 with humidity when incluye_humedad).
  static DatoT from_bytes(ByteView record, bool incluye_humedad = false);
  // The live measurement of a packet header.
  static DatoT actual(std::int64_t temperatura_raw, std::int64_t humedad_raw = 65535);

  DatoT clone() const { return *this; }
  // A stored number that is not finite (damaged or hand-written files) is
  // derived from its raw value again, so no text or cell reads INF or NaN.
  void derivar_flotantes_no_finitos();
  bool tiene_humedad() const { return tiene_humedad_flag; }
  bool tiene_temperatura_valida() const { return !temperature_is_sensor_error(temperatura); }
  // False for a diagnostic code and for the raw values that no real reading can
  // give (a sign-extension or erased-flash artefact): an export leaves them out.
  bool tiene_temperatura_exportable() const;
  // A new-period mark: the flag, or the raw time -2.
  bool es_marca() const { return timestamp_marca_nuevo_periodo || timestamp == -2; }

  std::string get_temperatura_string() const;
  std::string get_temperatura_debug_string() const;
  std::string get_humedad_string() const;
  std::string get_timestamp_string() const;
  // Inline: views walk a million samples asking for it.
  std::int64_t get_timestamp_efectivo() const {
    if (timestamp_real) {
      return timestamp;
    }
    if (timestamp_calculado) {
      return *timestamp_calculado;
    }
    return timestamp <= 0 ? timestamp : -1;
  }
  bool tiene_timestamp_usable() const { return get_timestamp_efectivo() > 0; }
  // True when the raw time is 0 or less, or falls in a local year before `anio`.
  bool es_anterior_a(int anio) const;
};

}  // namespace tarnel

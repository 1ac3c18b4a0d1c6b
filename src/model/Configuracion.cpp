/*
 * Converts a logger's configuration between its fixed-size record and fields, and answers
 * questions derived from those fields. parse_bytes and get_bytes are mirror images: the same
 * fields in the same order and widths, so a change to one needs the same change in the other. The
 * raw device type is kept as received, while the text and the memory block size go through
 * get_tipo_dispositivo_seguro(), which copes with unknown types.
 */
#include "model/Configuracion.h"

#include <algorithm>
#include <utility>

namespace tarnel {

void Configuracion::parse_bytes(ByteView record) {
  // The zeroed array gives every subspan below its full width: short input is padded, and bytes
  // past the record size are ignored.
  std::array<std::uint8_t, TAM_CONFIGURACION> r{};
  std::copy_n(record.begin(), std::min<std::size_t>(record.size(), r.size()), r.begin());
  const ByteView b(r);
  reservado = from_unsigned(b.subspan(0, 2));
  mac = Mac::from_bytes(b.subspan(2, 6));
  // Goes through the setter that leaves the pending-change flag alone, so reading a record does
  // not look like an edit; nombre is not touched either.
  set_tipo_dispositivo_desde_registrador(from_unsigned(b.subspan(8, 2)));
  calibracion = from_signed(b.subspan(10, 2));
  tiempo_entre_muestras = from_unsigned(b.subspan(12, 2));
  muestras_sincronizar = from_unsigned(b.subspan(14, 2));
  muestras_ignorar = from_unsigned(b.subspan(16, 2));
  puntero_flash_ext_dato = from_unsigned(b.subspan(18, 4));
  puntero_flash_ext_metadato = from_unsigned(b.subspan(22, 4));
  lectura_bat = from_unsigned(b.subspan(26, 2));
  umbral_bat_baja = from_unsigned(b.subspan(28, 2));
  umbral_bat_minima = from_unsigned(b.subspan(30, 2));
  umbral_alarma_temp_alta = from_signed(b.subspan(32, 2));
  umbral_alarma_temp_baja = from_signed(b.subspan(34, 2));
}

Bytes Configuracion::get_bytes() const {
  Bytes out;
  out.reserve(TAM_CONFIGURACION);
  append_word(out, reservado);
  out.insert(out.end(), mac.data().begin(), mac.data().end());
  append_word(out, tipo_dispositivo);
  append_word(out, calibracion);
  append_word(out, tiempo_entre_muestras);
  append_word(out, muestras_sincronizar);
  append_word(out, muestras_ignorar);
  append_dword(out, puntero_flash_ext_dato);
  append_dword(out, puntero_flash_ext_metadato);
  append_word(out, lectura_bat);
  append_word(out, umbral_bat_baja);
  append_word(out, umbral_bat_minima);
  append_word(out, umbral_alarma_temp_alta);
  append_word(out, umbral_alarma_temp_baja);
  return out;
}

std::string Configuracion::get_nombre() const { return nombre ? *nombre : mac.to_decimal_string(); }

// Raises the flag even when the type is the one already held.
void Configuracion::set_tipo_dispositivo(std::int64_t tipo) {
  tipo_dispositivo = tipo;
  hay_modificacion_flag = true;
}

// Any type other than Temp-Hum counts as plain temperature.
std::int64_t Configuracion::get_tipo_dispositivo_seguro() const {
  return tipo_dispositivo == TIPO_DISPOSITIVO_TEMP_HUM ? TIPO_DISPOSITIVO_TEMP_HUM : TIPO_DISPOSITIVO_TEMPERATURA;
}

bool Configuracion::tiene_tipo_dispositivo_definido() const {
  return tipo_dispositivo == TIPO_DISPOSITIVO_TEMPERATURA || tipo_dispositivo == TIPO_DISPOSITIVO_TEMP_HUM;
}

std::string Configuracion::get_tipo_dispositivo_texto() const {
  return es_dispositivo_temp_hum() ? "Temp-Hum" : "Temperatura";
}

int Configuracion::get_tamano_bloque_memoria() const {
  return es_dispositivo_temp_hum() ? TAM_BQ_MEM_TEMP_HUM : TAM_BQ_MEM_TEMPERATURA;
}

int Configuracion::get_porcentaje_bateria() const {
  const auto limited = std::clamp(lectura_bat, BATERIA_VACIA, BATERIA_LLENA);
  // Runs from 1 to 100, never 0: an empty battery gives 1 + 0 and a full one 1 + 99. Multiplying
  // before the integer division matters, since the bare ratio would be 0 for anything below full.
  return static_cast<int>(1 + (limited - BATERIA_VACIA) * 99 / (BATERIA_LLENA - BATERIA_VACIA));
}

// The first call after a change returns true and the next one false, so a caller that gets true
// must act on it or set the flag again.
bool Configuracion::hay_modificacion() { return std::exchange(hay_modificacion_flag, false); }

bool Configuracion::equals_alarmas(const Configuracion& otra) const {
  return umbral_alarma_temp_alta == otra.umbral_alarma_temp_alta &&
         umbral_alarma_temp_baja == otra.umbral_alarma_temp_baja;
}

}  // namespace tarnel

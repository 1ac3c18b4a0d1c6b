/*
 * Keeps what is known of a logger current: when it was heard, its last reading, and its battery
 * and alarm state. Last-reading texts come from the setters or, while unconfirmed, from the newest
 * suitable stored sample. The setters raise ultima_lectura_confirmada, which stops
 * restaurar_ultima_lectura from rebuilding over them.
 */
#include "model/Dispositivo.h"

#include "foundations/constants.h"
#include "foundations/readings.h"
#include "foundations/time_texts.h"

namespace tarnel {

void Dispositivo::set_ultima_sincro() {
  ultima_sincro = format_local_time(timestamp_now(), "%d/%m/%Y %H:%M").value_or("");
}

void Dispositivo::anotar_escucha(std::int64_t ahora, std::int64_t temperatura_raw, bool checkin) {
  ultima_escucha = ahora;
  if (checkin) {
    // Check-ins at 1000 and 1600 give 600; a repeat in the same second or a clock set back keeps
    // the earlier interval.
    if (ultimo_checkin && ahora > *ultimo_checkin) {
      intervalo_checkin = ahora - *ultimo_checkin;
    }
    ultimo_checkin = ahora;
  }
  error_sensor_en_vivo = temperature_is_sensor_error(temperatura_raw);
  // A diagnostic code leaves the time of the last good reading in place.
  if (!error_sensor_en_vivo) {
    hora_ultima_lectura = ahora;
  }
}

std::string Dispositivo::get_ultima_lectura() const {
  if (configuracion.es_dispositivo_temp_hum() && !ultima_humedad.empty()) {
    if (ultima_temp.empty()) {
      return "HR " + ultima_humedad;
    }
    return ultima_temp + " / HR " + ultima_humedad;
  }
  return ultima_temp;
}

// A rejected text changes neither the previous temperature nor the confirmed flag.
void Dispositivo::set_ultima_temperatura(const std::string& texto) {
  // "-512.0ºC" is the text of raw -65536, which no 16-bit reading produces.
  if (texto.empty() || texto == "Error sensor" || texto == "-512.0ºC") {
    return;
  }
  ultima_temp = texto;
  ultima_lectura_confirmada = true;
}

void Dispositivo::set_ultima_lectura(const DatoT& dato) {
  if (dato.es_marca()) {
    return;
  }
  set_ultima_temperatura(dato.get_temperatura_string());
  if (dato.tiene_humedad()) {
    if (auto texto = dato.get_humedad_string(); !texto.empty()) {
      ultima_humedad = std::move(texto);
      ultima_lectura_confirmada = true;
    }
  }
}

void Dispositivo::restaurar_ultima_lectura() {
  if (!ultima_lectura_confirmada) {
    reconstruir_ultima_lectura_desde_datos();
  }
}

void Dispositivo::reconstruir_ultima_lectura_desde_datos() {
  ultima_temp.clear();
  ultima_humedad.clear();
  hora_ultima_lectura.reset();
  ultima_lectura_confirmada = false;
  // Empty when there is no reserved sample; the comparison below then matches no position.
  const auto reservada = datos_tree.posicion_primera_muestra_real();
  datos_tree.tree().for_each_reverse([&](std::int64_t pos, const DatoT& d) {
    // Returning true moves on to the next lower position; the first sample that passes ends the
    // walk.
    if (pos == reservada || d.es_marca() || d.get_timestamp_efectivo() <= 0 || !d.tiene_temperatura_valida()) {
      return true;
    }
    set_ultima_lectura(d);
    hora_ultima_lectura = d.get_timestamp_efectivo();
    return false;
  });
}

bool Dispositivo::es_bateria_baja() const {
  return configuracion.get_porcentaje_bateria() < PORCENTAJE_BATERIA_BAJA;
}

bool Dispositivo::es_alarma(const DatoT& dato) const {
  if (temperature_is_sensor_error(dato.temperatura)) {
    return false;
  }
  // Both limits are exclusive and in raw 1/128 °C: with a high limit of 3840, 30.0 °C raises no
  // alarm but raw 3841 does.
  return dato.temperatura > configuracion.umbral_alarma_temp_alta ||
         dato.temperatura < configuracion.umbral_alarma_temp_baja;
}

}  // namespace tarnel

#pragma once
// The application's copy of one logger's 36-byte configuration record, plus
// the display name and the pending-change flag that only the application keeps.

#include <cstdint>
#include <optional>
#include <string>

#include "foundations/Mac.h"
#include "foundations/byte_helpers.h"
#include "foundations/constants.h"

namespace tarnel {

class Configuracion {
 public:
  // Record fields hold whatever a logger or a stored file gave; the record
  // writer keeps the low bits of each field's width.
  std::int64_t reservado = 0;
  Mac mac;
  std::int64_t tipo_dispositivo = TIPO_DISPOSITIVO_TEMPERATURA;
  std::int64_t calibracion = 0;
  std::int64_t tiempo_entre_muestras = 0;
  std::int64_t muestras_sincronizar = 0;
  std::int64_t muestras_ignorar = 0;
  std::int64_t puntero_flash_ext_dato = 0;
  std::int64_t puntero_flash_ext_metadato = 0;
  std::int64_t lectura_bat = BATERIA_LLENA;
  std::int64_t umbral_bat_baja = 0;
  std::int64_t umbral_bat_minima = 0;
  std::int64_t umbral_alarma_temp_alta = 3840;  // 30.0 °C
  std::int64_t umbral_alarma_temp_baja = 0;
  std::optional<std::string> nombre;
  bool hay_modificacion_flag = false;

  // Fills the fourteen record fields; a short input reads as zero-padded.
  void parse_bytes(ByteView record);
  Bytes get_bytes() const;

  std::int64_t get_version_protocolo() const { return reservado; }
  bool usa_protocolo_v2() const { return reservado == VERSION_PROTOCOLO_V2; }
  bool usa_bluetooth_feasycom() const { return reservado == MARCA_CONFIG_FEASYCOM; }

  // The own name when set (even when empty), else the identifier's decimal text.
  std::string get_nombre() const;
  void set_nombre(std::string nuevo) { nombre = std::move(nuevo); }

  // A change made in the application that the logger must receive.
  void set_tipo_dispositivo(std::int64_t tipo);
  // The type as the logger reports it; no change to send.
  void set_tipo_dispositivo_desde_registrador(std::int64_t tipo) { tipo_dispositivo = tipo; }
  std::int64_t get_tipo_dispositivo_seguro() const;
  bool tiene_tipo_dispositivo_definido() const;
  bool es_dispositivo_temp_hum() const { return get_tipo_dispositivo_seguro() == TIPO_DISPOSITIVO_TEMP_HUM; }
  void normalizar_tipo_dispositivo() { tipo_dispositivo = get_tipo_dispositivo_seguro(); }
  std::string get_tipo_dispositivo_texto() const;
  int get_tamano_bloque_memoria() const;
  int get_porcentaje_bateria() const;

  // Tests and clears the pending-change flag in one step.
  bool hay_modificacion();
  void set_hay_modificacion(bool valor) { hay_modificacion_flag = valor; }
  bool equals_alarmas(const Configuracion& otra) const;
};

}  // namespace tarnel

/*
 * Turns short brace lists into loaded devices for the report tests: dato_prueba makes a DatoT of
 * each MuestraPrueba, and dispositivo_prueba places it at its position in datos_tree. The float
 * forms are derived here from the raw values, so a test gives raw numbers only.
 */
#pragma once
// Devices and samples built as the store would load them, for the report tests.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "foundations/constants.h"
#include "foundations/readings.h"
#include "foundations/time_texts.h"
#include "model/Dispositivo.h"

namespace tarnel::test {

inline std::int64_t hora_local(const std::string& texto) {
  return parse_local_time(texto, "%d/%m/%Y %H:%M:%S").value();
}

struct MuestraPrueba {
  MuestraPrueba(std::int64_t posicion_, std::int32_t temperatura_ = 2560, std::int64_t timestamp_ = -1,
                bool real_ = true, std::optional<std::int32_t> humedad_ = std::nullopt, bool marca_ = false)
      : posicion(posicion_), temperatura(temperatura_), timestamp(timestamp_), real(real_), humedad(humedad_),
        marca(marca_) {}

  std::int64_t posicion;
  std::int32_t temperatura;
  std::int64_t timestamp;
  bool real;
  std::optional<std::int32_t> humedad;
  bool marca;
};

inline DatoT dato_prueba(const MuestraPrueba& m) {
  DatoT d;
  d.temperatura = m.temperatura;
  d.temperatura_float = temperature_to_float(m.temperatura);
  // A period mark overrides the given time with -2.
  d.timestamp = m.marca ? -2 : m.timestamp;
  // Only a positive time that is not a period mark counts as real, so the default of -1 gives
  // false even though real_ defaults to true.
  d.timestamp_real = m.real && !m.marca && m.timestamp > 0;
  d.timestamp_marca_nuevo_periodo = m.marca;
  if (m.humedad) {
    d.humedad = *m.humedad;
    d.humedad_float = humedad_to_float(*m.humedad);
    d.tiene_humedad_flag = true;
  }
  return d;
}

inline Dispositivo dispositivo_prueba(std::int64_t tipo, bool feasycom, std::initializer_list<MuestraPrueba> muestras,
                                      std::optional<std::string> nombre = std::string("Camara 1")) {
  Dispositivo device;
  // Without a usable name the tests expect files called 250317100001: each byte as two decimal
  // digits.
  device.configuracion.mac = Mac({25, 3, 17, 10, 0, 1});
  device.configuracion.tipo_dispositivo = tipo;
  device.configuracion.reservado = feasycom ? MARCA_CONFIG_FEASYCOM : VERSION_PROTOCOLO_V2;
  device.configuracion.nombre = std::move(nombre);
  for (const auto& m : muestras) {
    device.datos_tree.colocar_cargado(m.posicion, dato_prueba(m));
  }
  return device;
}

}  // namespace tarnel::test
